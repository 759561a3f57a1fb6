"""Processed 1H spectra whose noise is correlated from point to point, made
with numpy as a spectrometer's software makes them, and what numpy and
scipy read on them.

    python3 correlated_spectra.py FOLDER

For every case NAME it writes FOLDER/NAME.f32 (n little-endian float32
values, the real part of the spectrum) and one line to standard output:

    NAME n empty_from empty_to std lines [position ...]

std is numpy's standard deviation of the empty region (points empty_from
to empty_to - 1, where no line is); the positions are scipy's
find_peaks of the same spectrum made without noise, the lines that rise
above 7 times that std (their height above the noise-free baseline).

The cases: an FID of Gaussian noise (and a few lines) apodised with an
exponential or a sine bell, zero-filled and transformed; white noise
through a moving average, with the same lines drawn as Lorentzians; and
white noise, for which nothing is correlated.
"""

import sys

import numpy as np
from scipy.signal import find_peaks

N = 32768
# (position in points, full width at half height in points, height)
LINES = [(14000.3, 6.0, 40.0), (16500.7, 4.0, 12.0), (19000.2, 10.0, 25.0),
         (22000.5, 3.0, 200.0), (22040.5, 5.0, 9.0), (26000.0, 8.0, 1500.0)]
EMPTY = (512, 11000)


def lorentzians(n):
    x = np.arange(n)
    y = np.zeros(n)
    for p, w, a in LINES:
        y += a / (1 + (2 * (x - p) / w) ** 2)
    return y


def processed(td, zero_fill, window, lines, seed):
    """Real part of the spectrum of an FID of td complex points: noise of
    standard deviation 1 (none when seed is None) plus the lines, multiplied
    by the window, zero-filled to td * zero_fill points and transformed
    (the zero frequency in the middle). A line is given by the point it
    lands on, its width there before the window and its amplitude."""
    n = td * zero_fill
    t = np.arange(td)
    fid = np.zeros(td, complex)
    if seed is not None:
        rng = np.random.default_rng(seed)
        fid += rng.normal(size=td) + 1j * rng.normal(size=td)
    for p, w, a in lines:
        fid += a * np.exp(2j * np.pi * (p - n / 2) * t / n) * np.exp(-np.pi * w * t / n)
    fid *= window(t, td, n)
    z = np.zeros(n, complex)
    z[:td] = fid
    z[0] *= 0.5
    return np.fft.fftshift(np.fft.fft(z)).real


def exponential(broadening):
    return lambda t, td, n: np.exp(-np.pi * broadening * t / n)


def sine_bell(t, td, n):
    return np.sin(np.pi * (t + 0.5) / td)


def fid_case(zero_fill, window, seed):
    """The lines' heights are in units of the processed noise's spread."""
    td = N // zero_fill
    noise = processed(td, zero_fill, window, [], seed)
    spread = noise[EMPTY[0]:EMPTY[1]].std()
    unit = [(p, w, 1.0) for p, w, a in LINES]
    heights = [processed(td, zero_fill, window, [line], None)[int(round(line[0]))] for line in unit]
    scaled = [(p, w, a * spread / h) for (p, w, a), h in zip(LINES, heights)]
    clean = processed(td, zero_fill, window, scaled, None)
    return noise + clean, clean


def moving_average_case(points, seed):
    rng = np.random.default_rng(seed)
    noise = np.convolve(rng.normal(size=N + points), np.ones(points) / points, mode="valid")[:N]
    clean = lorentzians(N)
    return noise + clean, clean


def main():
    folder = sys.argv[1]
    cases = {
        "exp3_zf2": fid_case(2, exponential(3.0), 11),
        "exp4_zf4": fid_case(4, exponential(4.0), 12),
        "exp8_zf1": fid_case(1, exponential(8.0), 13),
        "sine_zf2": fid_case(2, sine_bell, 14),
        "ma3": moving_average_case(3, 15),
        "ma9": moving_average_case(9, 16),
        "white": moving_average_case(1, 17),
    }
    for name, (noisy, clean) in cases.items():
        noisy = noisy.astype("<f4")
        noisy.tofile(f"{folder}/{name}.f32")
        empty = noisy[EMPTY[0]:EMPTY[1]].astype(float)
        std = empty.std()
        peaks, _ = find_peaks(clean, height=7 * std)
        print(name, N, EMPTY[0], EMPTY[1], repr(float(std)), len(peaks), *peaks)


if __name__ == "__main__":
    main()
