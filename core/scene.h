// What the frame loop asks of a scene. Each frame it picks the one scene that
// runs and calls ApplyKeys, then Update; then it draws the current scene.
#pragma once

class CScene {
public:
    virtual ~CScene() = default;
    // Keys and pad aim the frame's input record at the scene's key cursor,
    // before anything reads the record.
    virtual void ApplyKeys() {}
    virtual void Update() = 0;
    virtual void Draw() const = 0;
};
