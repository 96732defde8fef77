// Glue between the platform's own files; nothing outside platform/ includes it.
#pragma once

void PlatformSoundInit();
void PlatformSoundEnd();
void PlatformFilesEnd();
// Flushes temp to disk, renames it over target and flushes the folder.
bool SyncAndRename(const char* temp, const char* target);
