"""Sound effects and the two music loops, synthesised in plain Python.

Effects are 22050 Hz mono 16-bit WAV, levelled against each other by the
loudness of their loudest 100 ms and kept below -1.5 dBFS. The loops are
rendered circularly (notes and echoes that run past the end wrap round to the
start), so the last sample leads straight into the first; lame encodes them
at a constant 64 kbit/s mono and stores its delay and padding in the LAME
tag, which the decoder uses to play the loop without a gap.
"""
import math
import os
import random
import struct
import subprocess
import tempfile
import wave
from array import array
from operator import add

TAU = 2 * math.pi


# ---- writing -------------------------------------------------------------------

def to_pcm16(samples):
    return array("h", (int(round(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def write_wav(path, samples, sr):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    pcm = to_pcm16(samples)
    if pcm.itemsize != 2:
        raise SystemExit("16-bit samples expected")
    if struct.pack("=h", 1) != struct.pack("<h", 1):
        pcm.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(sr)
        w.writeframes(pcm.tobytes())


def write_mp3(path, samples, sr, kbps=64):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        write_wav(wav, samples, sr)
        subprocess.run(["lame", "--quiet", "--cbr", "-b", str(kbps), "-m", "m", "-q", "2",
                        "--noreplaygain", "--resample", str(sr // 1000), wav, path], check=True)


def peak(samples):
    return max(abs(s) for s in samples)


def normalise(samples, target_peak):
    p = peak(samples)
    g = target_peak / p if p > 0 else 1.0
    return [s * g for s in samples]


def window_rms(samples, sr, win=0.1):
    n = max(1, int(sr * win))
    best = 0.0
    acc = 0.0
    sq = [s * s for s in samples]
    for i, v in enumerate(sq):
        acc += v
        if i >= n:
            acc -= sq[i - n]
        if acc > best:
            best = acc
    return math.sqrt(best / n)


def level(samples, sr, rms_target, peak_limit):
    """Scales to the wanted loudness, then lowers it if the peak would pass the limit."""
    r = window_rms(samples, sr)
    g = rms_target / r if r > 0 else 1.0
    p = peak(samples) * g
    if p > peak_limit:
        g *= peak_limit / p
    return [s * g for s in samples]


def db(x):
    return 10 ** (x / 20.0)


# ---- building blocks -------------------------------------------------------------

def silence(n):
    return [0.0] * n


def mix_into(buf, src, at, gain=1.0, wrap=False):
    n = len(buf)
    if gain != 1.0:
        src = [s * gain for s in src]
    at = int(at)
    if wrap:
        at %= n
        while src:
            take = min(len(src), n - at)
            buf[at:at + take] = list(map(add, buf[at:at + take], src[:take]))
            src = src[take:]
            at = 0
    else:
        if at >= n:
            return
        take = min(len(src), n - at)
        buf[at:at + take] = list(map(add, buf[at:at + take], src[:take]))


def lowpass(samples, cutoff, sr):
    a = 1 - math.exp(-TAU * cutoff / sr)
    y = 0.0
    out = []
    for s in samples:
        y += a * (s - y)
        out.append(y)
    return out


def highpass(samples, cutoff, sr):
    lp = lowpass(samples, cutoff, sr)
    return [s - l for s, l in zip(samples, lp)]


def noise(n, seed):
    rng = random.Random(seed)
    return [rng.uniform(-1, 1) for _ in range(n)]


def midi_hz(m):
    return 440.0 * 2 ** ((m - 69) / 12.0)


def env(n, sr, attack, release, hold=None):
    """Linear attack, exponential-ish release to silence at the end."""
    a = max(1, int(attack * sr))
    out = []
    for i in range(n):
        if i < a:
            out.append(i / a)
        else:
            t = (i - a) / max(1, n - a)
            out.append((1 - t) ** 2 if release else 1.0)
    return out


def expdecay(n, sr, tau):
    k = math.exp(-1 / (tau * sr))
    v = 1.0
    out = []
    for _ in range(n):
        out.append(v)
        v *= k
    return out


# ---- instruments (for the music) ----------------------------------------------------

class Synth:
    def __init__(self, sr):
        self.sr = sr
        self.cache = {}

    def note(self, inst, m, dur):
        key = (inst, m, round(dur, 4))
        if key not in self.cache:
            self.cache[key] = getattr(self, "_" + inst)(midi_hz(m), dur, m)
        return self.cache[key]

    def _bell(self, f, dur, m):
        sr = self.sr
        n = int((dur + 1.2) * sr)
        out = [0.0] * n
        for ratio, amp, tau in ((1.0, 1.0, 0.9), (2.0, 0.35, 0.5), (3.01, 0.18, 0.25),
                                (4.2, 0.08, 0.12)):
            w = TAU * f * ratio / sr
            k = math.exp(-1 / (tau * sr))
            v = amp
            for i in range(n):
                out[i] += v * math.sin(w * i)
                v *= k
        a = int(0.004 * sr)
        for i in range(a):
            out[i] *= i / a
        return out

    def _pluck(self, f, dur, m):
        """Karplus-Strong string, a little muted."""
        sr = self.sr
        n = int((dur + 0.4) * sr)
        period = max(2, int(round(sr / f)))
        rng = random.Random(m * 7 + 1)
        ring = [rng.uniform(-1, 1) for _ in range(period)]
        ring = lowpass(ring, 3000, sr)
        out = []
        idx = 0
        damp = 0.996 if f < 300 else 0.993
        for i in range(n):
            a = ring[idx]
            b = ring[(idx + 1) % period]
            ring[idx] = damp * 0.5 * (a + b)
            out.append(a)
            idx = (idx + 1) % period
        end = int(dur * sr)
        for i in range(end, n):
            t = (i - end) / (n - end)
            out[i] *= (1 - t) ** 2
        return out

    def _pad(self, f, dur, m):
        sr = self.sr
        n = int((dur + 0.8) * sr)
        out = [0.0] * n
        for det in (-0.006, 0.0, 0.0065):
            ph = 0.0
            inc = f * (1 + det) / sr
            for i in range(n):
                ph += inc
                if ph >= 1:
                    ph -= 1
                out[i] += 2 * ph - 1
        out = lowpass(lowpass(out, 900, sr), 1400, sr)
        a = int(0.5 * sr)
        end = int(dur * sr)
        for i in range(n):
            g = min(1.0, i / a)
            if i > end:
                g *= max(0.0, 1 - (i - end) / (n - end))
            out[i] *= g / 3
        return out

    def _bass(self, f, dur, m):
        sr = self.sr
        n = int((dur + 0.05) * sr)
        ph = 0.0
        out = []
        for i in range(n):
            ph += f / sr
            ph -= int(ph)
            out.append(0.6 * (2 * ph - 1) + 0.7 * math.sin(TAU * ph))
        out = lowpass(out, 700, sr)
        e = expdecay(n, sr, 0.35)
        a = int(0.003 * sr)
        r = int(0.04 * sr)
        for i in range(n):
            g = e[i] * 0.6 + 0.4
            if i < a:
                g *= i / a
            if i > n - r:
                g *= (n - i) / r
            out[i] *= g
        return out

    def _lead(self, f, dur, m):
        """A soft pulse lead with a slow vibrato."""
        sr = self.sr
        n = int((dur + 0.12) * sr)
        ph = 0.0
        out = []
        for i in range(n):
            vib = 1 + 0.004 * math.sin(TAU * 5.5 * i / sr) * min(1.0, i / (0.25 * sr))
            ph += f * vib / sr
            ph -= int(ph)
            out.append(0.8 if ph < 0.3 else -0.35)
        out = lowpass(lowpass(out, 2200, sr), 3200, sr)
        a = int(0.01 * sr)
        end = int(dur * sr)
        for i in range(n):
            g = min(1.0, i / a) * (0.75 + 0.25 * math.exp(-(i / sr) / 0.2))
            if i > end:
                g *= max(0.0, 1 - (i - end) / (n - end))
            out[i] *= g
        mean = sum(out) / n
        return [s - mean * min(1.0, i / a) for i, s in enumerate(out)]

    def _flute(self, f, dur, m):
        sr = self.sr
        n = int((dur + 0.2) * sr)
        out = []
        nz = lowpass(noise(n, m), 2500, sr)
        for i in range(n):
            vib = 1 + 0.005 * math.sin(TAU * 4.8 * i / sr) * min(1.0, i / (0.4 * sr))
            t = i / sr
            out.append(math.sin(TAU * f * vib * t) + 0.12 * math.sin(TAU * 2 * f * t) +
                       0.05 * nz[i])
        a = int(0.06 * sr)
        end = int(dur * sr)
        for i in range(n):
            g = min(1.0, i / a)
            if i > end:
                g *= max(0.0, 1 - (i - end) / (n - end))
            out[i] *= g
        return out

    def _kick(self, f, dur, m):
        sr = self.sr
        n = int(0.32 * sr)
        out = []
        ph = 0.0
        for i in range(n):
            t = i / sr
            fr = 45 + 110 * math.exp(-t / 0.035)
            ph += fr / sr
            out.append(math.sin(TAU * ph) * math.exp(-t / 0.11))
        c = int(0.002 * sr)
        for i in range(c):
            out[i] *= i / c
        return out

    def _snare(self, f, dur, m):
        sr = self.sr
        n = int(0.22 * sr)
        nz = highpass(noise(n, 99), 1200, sr)
        out = []
        for i in range(n):
            t = i / sr
            out.append(0.7 * nz[i] * math.exp(-t / 0.06) +
                       0.5 * math.sin(TAU * 190 * t) * math.exp(-t / 0.04))
        return out

    def _hat(self, f, dur, m):
        sr = self.sr
        n = int(0.06 * sr)
        nz = highpass(highpass(noise(n, 17), 6000, sr), 6000, sr)
        return [v * math.exp(-(i / sr) / 0.014) for i, v in enumerate(nz)]

    def _shaker(self, f, dur, m):
        sr = self.sr
        n = int(0.09 * sr)
        nz = highpass(noise(n, 23), 4000, sr)
        return [v * math.sin(math.pi * i / n) ** 2 for i, v in enumerate(nz)]


def echo_circular(buf, sr, delay, feedback, wet):
    """A feedback echo run twice round the loop, so the tail of the end
    sounds at the start as it will when the music loops."""
    n = len(buf)
    d = int(delay * sr)
    line = [0.0] * n
    for _ in range(2):
        for i in range(n):
            j = i - d
            line[i] = buf[i] + feedback * line[j % n]
    return [b + wet * (l - b) for b, l in zip(buf, line)]


def soft_clip(samples):
    return [math.tanh(s) for s in samples]


# ---- effects ------------------------------------------------------------------------

FX_SR = 22050


def fx_ok():
    sr = FX_SR
    n = int(0.22 * sr)
    out = []
    ph = 0.0
    for i in range(n):
        t = i / sr
        f = 1320 - 440 * math.exp(-t / 0.012)
        ph += f / sr
        out.append((math.sin(TAU * ph) + 0.3 * math.sin(2 * TAU * ph) * math.exp(-t / 0.03)) *
                   math.exp(-t / 0.07))
    a = int(0.002 * sr)
    for i in range(a):
        out[i] *= i / a
    return out


def fx_cancel():
    sr = FX_SR
    out = silence(int(0.26 * sr))
    for k, (f, at) in enumerate(((784, 0.0), (523, 0.085))):
        n = int(0.16 * sr)
        note = []
        for i in range(n):
            t = i / sr
            s = math.sin(TAU * f * t) + 0.18 * math.sin(3 * TAU * f * t)
            note.append(s * math.exp(-t / 0.05) * min(1.0, i / (0.003 * sr)))
        mix_into(out, note, at * sr)
    return out


def fx_click():
    sr = FX_SR
    n = int(0.06 * sr)
    nz = highpass(noise(n, 5), 2000, sr)
    out = []
    for i in range(n):
        t = i / sr
        out.append(0.8 * math.sin(TAU * 1100 * t) * math.exp(-t / 0.012) +
                   0.45 * math.sin(TAU * 2650 * t) * math.exp(-t / 0.006) +
                   0.5 * nz[i] * math.exp(-t / 0.003))
    return out


def fx_bu():
    """Two low buzzes: no."""
    sr = FX_SR
    out = silence(int(0.46 * sr))
    for at in (0.0, 0.22):
        n = int(0.17 * sr)
        note = []
        for i in range(n):
            t = i / sr
            s = 0.0
            for h in range(1, 16, 2):
                s += math.sin(TAU * 104 * h * t) / h + 0.6 * math.sin(TAU * 98 * h * t) / h
            g = min(1.0, i / (0.005 * sr)) * min(1.0, (n - i) / (0.02 * sr))
            note.append(s * g)
        mix_into(out, lowpass(note, 1600, sr), at * sr)
    return out


def fx_end():
    """Time up: a falling bell arpeggio."""
    sr = FX_SR
    out = silence(int(2.0 * sr))
    for k, m in enumerate((84, 79, 76, 72)):
        f = midi_hz(m)
        n = int(1.6 * sr)
        note = []
        for i in range(n):
            t = i / sr
            s = (math.sin(TAU * f * t) * math.exp(-t / 0.6) +
                 0.4 * math.sin(TAU * 2 * f * t) * math.exp(-t / 0.3) +
                 0.2 * math.sin(TAU * 3.01 * f * t) * math.exp(-t / 0.15))
            note.append(s * min(1.0, i / (0.003 * sr)))
        mix_into(out, note, (k * 0.14) * sr, 0.8 if k < 3 else 1.0)
    return out


def fx_bomb1():
    """Ivo's blast: a thump, a roar and a crackle."""
    sr = FX_SR
    n = int(1.3 * sr)
    rng = random.Random(41)
    nz = noise(n, 42)
    out = []
    y = 0.0
    ph = 0.0
    for i in range(n):
        t = i / sr
        cut = 200 + 5000 * math.exp(-t / 0.09)
        a = 1 - math.exp(-TAU * cut / sr)
        y += a * (nz[i] - y)
        fr = 38 + 90 * math.exp(-t / 0.06)
        ph += fr / sr
        s = 1.1 * y * math.exp(-t / 0.35) + 0.9 * math.sin(TAU * ph) * math.exp(-t / 0.2)
        out.append(s)
    for _ in range(60):
        at = int(rng.uniform(0.08, 1.0) * sr)
        amp = rng.uniform(0.15, 0.4) * math.exp(-(at / sr) / 0.5)
        for j in range(int(0.004 * sr)):
            if at + j < n:
                out[at + j] += amp * rng.uniform(-1, 1) * (1 - j / (0.004 * sr))
    a = int(0.002 * sr)
    for i in range(a):
        out[i] *= i / a
    return out


def fx_bomb2():
    """Pellar's recolour: a rising shimmer of bells."""
    sr = FX_SR
    out = silence(int(1.3 * sr))
    scale = [72, 74, 76, 79, 81, 84, 86, 88, 91, 93, 96, 98]
    for k, m in enumerate(scale):
        f = midi_hz(m)
        n = int(0.5 * sr)
        note = []
        for i in range(n):
            t = i / sr
            note.append((math.sin(TAU * f * t) + 0.3 * math.sin(TAU * 2.76 * f * t) *
                         math.exp(-t / 0.05)) * math.exp(-t / 0.16) * min(1.0, i / (0.002 * sr)))
        mix_into(out, note, k * 0.045 * sr, 0.55)
    n = len(out)
    sh = highpass(noise(n, 77), 5000, sr)
    for i in range(n):
        t = i / sr
        out[i] += 0.25 * sh[i] * math.sin(math.pi * min(1.0, t / 0.9)) * (0.6 + 0.4 * math.sin(TAU * 12 * t))
    return out


EFFECTS = [("ok", fx_ok, -13.0), ("cansel", fx_cancel, -15.0), ("click", fx_click, -16.0),
           ("bu", fx_bu, -13.0), ("end", fx_end, -13.0), ("bomb1", fx_bomb1, -11.0),
           ("bomb2", fx_bomb2, -13.0)]


# ---- music --------------------------------------------------------------------------

def render_song(sr, bpm, bars, events, echo=(0.375, 0.3, 0.25)):
    spb = 60.0 / bpm
    n = int(round(bars * 4 * spb * sr))
    buf = [0.0] * n
    syn = Synth(sr)
    for (inst, m, beat, beats, gain) in events:
        note = syn.note(inst, m, beats * spb)
        mix_into(buf, note, beat * spb * sr, gain, wrap=True)
    if echo:
        d, fb, wet = echo
        buf = echo_circular(buf, sr, d * spb * 4 / 4, fb, wet)
    return buf


def chord_notes(root, kind):
    third = 3 if kind == "m" else 4
    return [root, root + third, root + 7]


def title_song():
    """Calm: 80 bpm, 24 bars in D major. Music box, soft plucks, pad, flute."""
    bpm, bars = 80, 24
    prog_a = [(62, ""), (59, "m"), (55, ""), (57, "")]          # D Bm G A
    prog_b = [(55, ""), (57, ""), (54, "m"), (59, "m"), (55, ""), (57, ""), (62, ""), (62, "")]
    chords = prog_a * 2 + prog_b + prog_a * 2
    ev = []
    for bar, (root, kind) in enumerate(chords):
        b0 = bar * 4
        tri = chord_notes(root, kind)
        for t in tri:
            ev.append(("pad", t, b0, 4, 0.10))
        ev.append(("bass", root - 24 if root >= 60 else root - 12, b0, 2.8, 0.22))
        ev.append(("bass", (root - 24 if root >= 60 else root - 12) + 7, b0 + 3, 0.9, 0.14))
        arp = [tri[0], tri[1], tri[2], tri[1] + 12, tri[2], tri[1]]
        for k, m in enumerate(arp):
            ev.append(("pluck", m + 12 if m < 62 else m, b0 + k * (4 / 6), 0.6, 0.16))
    # music-box melody (bell), in D major scale degrees as MIDI notes
    mel_a = [(74, 0, 1), (76, 1, 0.5), (78, 1.5, 1.5), (76, 3, 1),
             (74, 4, 1.5), (71, 5.5, 0.5), (74, 6, 2),
             (71, 8, 1), (74, 9, 1), (79, 10, 1.5), (78, 11.5, 0.5),
             (76, 12, 3), (73, 15, 1)]
    mel_a2 = [(74, 0, 1), (76, 1, 0.5), (78, 1.5, 1.5), (81, 3, 1),
              (83, 4, 1.5), (81, 5.5, 0.5), (78, 6, 2),
              (79, 8, 1), (78, 9, 1), (76, 10, 1.5), (73, 11.5, 0.5),
              (74, 12, 4)]
    mel_b = [(71, 0, 1.5), (74, 1.5, 0.5), (79, 2, 2), (76, 4, 1.5), (73, 5.5, 0.5), (69, 6, 2),
             (78, 8, 1.5), (76, 9.5, 0.5), (74, 10, 1), (73, 11, 1), (71, 12, 3), (74, 15, 1),
             (79, 16, 1.5), (81, 17.5, 0.5), (83, 18, 2), (81, 20, 1), (78, 21, 1), (76, 22, 2),
             (74, 24, 2), (76, 26, 1), (78, 27, 1), (74, 28, 4)]
    for (m, b, d) in mel_a:
        ev.append(("bell", m, b, d, 0.20))
    for (m, b, d) in mel_a2:
        ev.append(("bell", m, 16 + b, d, 0.20))
    for (m, b, d) in mel_b:
        ev.append(("flute", m, 32 + b, d, 0.09))
    for (m, b, d) in mel_a:
        ev.append(("flute", m, 64 + b, d, 0.08))
        ev.append(("bell", m + 12, 64 + b, d, 0.06))
    # the last phrase ends on a pickup that leads back into the first
    for (m, b, d) in mel_a2[:-1] + [(74, 12, 2), (76, 14, 1), (73, 15, 1)]:
        ev.append(("bell", m, 80 + b, d, 0.20))
    return bpm, bars, ev


def main_song():
    """Driving: 140 bpm, 40 bars in A minor, drums, bass, arpeggio and a pulse lead."""
    bpm, bars = 140, 40
    A = [(57, "m"), (53, ""), (48, ""), (55, "")]      # Am F C G
    B = [(50, "m"), (57, "m"), (52, ""), (57, "m")]    # Dm Am E Am
    sections = (["intro"] * 4 + ["A"] * 8 + ["B"] * 8 + ["break"] * 4 + ["A2"] * 8 +
                ["B2"] * 8)
    ev = []
    for bar, sec in enumerate(sections):
        b0 = bar * 4
        prog = B if sec in ("B", "B2") else A
        root, kind = prog[bar % 4]
        tri = chord_notes(root, kind)
        drums = sec != "break"
        if drums:
            for q in range(4):
                ev.append(("kick", 36, b0 + q, 0.25, 0.55 if q % 2 == 0 else 0.42))
            ev.append(("snare", 38, b0 + 1, 0.25, 0.32))
            ev.append(("snare", 38, b0 + 3, 0.25, 0.32))
            if bar % 4 == 3:
                ev.append(("snare", 38, b0 + 3.5, 0.25, 0.2))
                ev.append(("snare", 38, b0 + 3.75, 0.25, 0.24))
        for e in range(8):
            if sec != "break" or bar % 2 == 1:
                ev.append(("hat", 42, b0 + e * 0.5 + 0.0, 0.1, 0.12 if e % 2 else 0.07))
        if sec == "break":
            ev.append(("shaker", 70, b0 + 0.5, 0.1, 0.1))
            ev.append(("shaker", 70, b0 + 2.5, 0.1, 0.1))
        # bass: eighth notes on the root, octave jump at the end of the bar
        bass_root = root - 12 if root >= 52 else root
        bass_root -= 12
        if sec != "break":
            for e in range(8):
                m = bass_root + (12 if e in (3, 7) else 0)
                ev.append(("bass", m, b0 + e * 0.5, 0.42, 0.26))
        else:
            ev.append(("bass", bass_root, b0, 3.8, 0.22))
        # sixteenth-note arpeggio
        arp = [tri[0] + 12, tri[1] + 12, tri[2] + 12, tri[1] + 12]
        if sec != "intro" or bar >= 2:
            for s in range(16):
                ev.append(("pluck", arp[s % 4], b0 + s * 0.25, 0.22, 0.10 if s % 4 else 0.14))
        for t in tri:
            ev.append(("pad", t + 12, b0, 4, 0.05 if sec != "break" else 0.09))
    lead_a = [(69, 0, 0.5), (72, 0.5, 0.5), (76, 1, 1), (74, 2, 0.5), (72, 2.5, 0.5), (74, 3, 1),
              (72, 4, 0.5), (69, 4.5, 0.5), (65, 5, 1), (69, 6, 0.5), (72, 6.5, 1.5),
              (67, 8, 0.5), (72, 8.5, 0.5), (76, 9, 1), (79, 10, 1), (76, 11, 1),
              (74, 12, 1.5), (72, 13.5, 0.5), (71, 14, 2)]
    lead_b = [(74, 0, 1), (77, 1, 0.5), (76, 1.5, 0.5), (74, 2, 1), (72, 3, 1),
              (76, 4, 1.5), (72, 5.5, 0.5), (69, 6, 2),
              (68, 8, 0.5), (71, 8.5, 0.5), (76, 9, 1.5), (74, 10.5, 0.5), (71, 11, 1),
              (72, 12, 0.5), (71, 12.5, 0.5), (69, 13, 3)]
    def put(mel, start, inst, gain, trans=0):
        for (m, b, d) in mel:
            ev.append((inst, m + trans, start + b, d * 0.92, gain))
    put(lead_a, 16, "lead", 0.17)
    put(lead_a, 32, "lead", 0.17)
    put(lead_b, 48, "lead", 0.17)
    put(lead_b, 64, "lead", 0.17)
    put(lead_a, 96, "lead", 0.15)
    put(lead_a, 96, "bell", 0.07, 12)
    put(lead_a, 112, "lead", 0.17)
    put(lead_b, 128, "lead", 0.17)
    put(lead_b, 144, "lead", 0.15)
    put(lead_b, 144, "bell", 0.07, 12)
    # the break: a slow bell line
    for k, (m, b, d) in enumerate([(76, 0, 2), (74, 2, 2), (72, 4, 3), (71, 7, 1),
                                   (72, 8, 2), (74, 10, 2), (76, 12, 4)]):
        ev.append(("bell", m, 80 + b, d, 0.16))
    return bpm, bars, ev


MUSIC_SR = 32000


def build_music(out):
    res = {}
    for name, song, path, echo in (
            ("bgm_title", title_song, os.path.join(out, "data", "bgm_title.mp3"), (0.75, 0.35, 0.3)),
            ("bgm_main", main_song, os.path.join(out, "bgm_main.mp3"), (0.375, 0.25, 0.18))):
        bpm, bars, ev = song()
        buf = render_song(MUSIC_SR, bpm, bars, ev, echo)
        buf = normalise(buf, 1.2)
        buf = soft_clip(buf)
        buf = normalise(buf, db(-3.0))
        write_mp3(path, buf, MUSIC_SR)
        res[name] = len(buf) / MUSIC_SR
    return res


def build_effects(out):
    for name, fn, loud in EFFECTS:
        s = level(fn(), FX_SR, db(loud), db(-1.5))
        write_wav(os.path.join(out, "data", name + ".wav"), s, FX_SR)


def build(out):
    build_effects(out)
    return build_music(out)
