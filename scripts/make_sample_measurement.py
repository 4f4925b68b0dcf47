#!/usr/bin/env python3
"""Writes data/sample-diffuser.astm: a synthetic BSDF measurement of a transmitting
diffuser, in the ASTM E1392 layout, for trying `tabscatter import` and comparing the traced
scatter with the measurement.

Model. A single lobe about the straight-through direction, Gaussian in direction-cosine
space. With the detector direction beta_s = sin(theta_s) (cos phi_s, sin phi_s) and the
straight-through direction beta_0 = -sin(theta_i) (cos phi_i, sin phi_i), the offset
d = beta_s - beta_0 is split into its part along the plane of incidence, a = d . (cos phi_i,
sin phi_i), and across it, c = d . (-sin phi_i, cos phi_i), and

    BSDF = A exp(-a^2 / (2 s_a^2) - c^2 / (2 s_c^2))   per steradian,

wider along the plane of incidence than across it: s_a = sin 4 deg, s_c = sin 3 deg for the
first column (550 nm). The second column (633 nm) is the same lobe 633/550 times as wide,
as scatter from a surface's structure widens with the wavelength. The lobe has the same
shape at every incidence (shift-invariant in direction cosines). A is set so that the
total integrated scatter, the integral of BSDF cos(theta_s) over the hemisphere, which is
the integral of BSDF over the direction-cosine plane, is 0.9: A = 0.9 / (2 pi s_a s_c).

Noise. Each reading is the model times (1 + 0.03 g1) plus 0.0002 g2 per steradian, with g1
and g2 independent standard normal draws: a 3 % gain noise and a detector noise floor, so
that about half the readings far from the lobe come out slightly negative, as on a bench
whose dark signal has been subtracted (some 40 % of all rows).

Grid. theta_i = 0, 10, 20, 30 deg at phi_i = 0; at each, theta_s = 0 to 70 deg by 1 deg and
phi_s = 0 to 358 deg by 2 deg (51,120 rows; the normal, theta_s = 0, is measured at every
phi_s, as a scanning instrument does). Angles are written in radians, as the layout wants.

The draws come from Python's random module seeded with a fixed number, so the file is the
same on every run. Standard library only:

    python3 scripts/make_sample_measurement.py [OUTPUT]
"""

import math
import random
import sys
from pathlib import Path

SEED = 20261215
TOTAL_INTEGRATED_SCATTER = 0.9
SIGMA_ALONG_DEGREES = 4.0
SIGMA_ACROSS_DEGREES = 3.0
WAVELENGTHS_NM = (550, 633)  # one value column each; the first sets the widths above
GAIN_NOISE = 0.03
NOISE_FLOOR_PER_SR = 0.0002

INCIDENT_POLARS_DEGREES = (0, 10, 20, 30)
INCIDENT_AZIMUTH_DEGREES = 0
SCATTER_POLARS_DEGREES = range(0, 71, 1)
SCATTER_AZIMUTHS_DEGREES = range(0, 360, 2)


def lobe(theta_i, phi_i, theta_s, phi_s, widening):
    """The model BSDF per steradian; angles in radians."""
    sigma_along = math.sin(math.radians(SIGMA_ALONG_DEGREES)) * widening
    sigma_across = math.sin(math.radians(SIGMA_ACROSS_DEGREES)) * widening
    peak = TOTAL_INTEGRATED_SCATTER / (2.0 * math.pi * sigma_along * sigma_across)
    dx = math.sin(theta_s) * math.cos(phi_s) + math.sin(theta_i) * math.cos(phi_i)
    dy = math.sin(theta_s) * math.sin(phi_s) + math.sin(theta_i) * math.sin(phi_i)
    along = dx * math.cos(phi_i) + dy * math.sin(phi_i)
    across = -dx * math.sin(phi_i) + dy * math.cos(phi_i)
    return peak * math.exp(-0.5 * ((along / sigma_along) ** 2 + (across / sigma_across) ** 2))


def measured(value, draw):
    return value * (1.0 + GAIN_NOISE * draw.gauss(0.0, 1.0)) + NOISE_FLOOR_PER_SR * draw.gauss(0.0, 1.0)


def main():
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "data" / "sample-diffuser.astm"
    draw = random.Random(SEED)
    columns = ["BSDF_%d" % nm for nm in WAVELENGTHS_NM]
    rows = []
    for theta_i_deg in INCIDENT_POLARS_DEGREES:
        theta_i, phi_i = math.radians(theta_i_deg), math.radians(INCIDENT_AZIMUTH_DEGREES)
        for theta_s_deg in SCATTER_POLARS_DEGREES:
            for phi_s_deg in SCATTER_AZIMUTHS_DEGREES:
                theta_s, phi_s = math.radians(theta_s_deg), math.radians(phi_s_deg)
                values = [measured(lobe(theta_i, phi_i, theta_s, phi_s, nm / WAVELENGTHS_NM[0]), draw)
                          for nm in WAVELENGTHS_NM]
                angles = ",".join("%.8g" % a for a in (theta_i, phi_i, theta_s, phi_s))
                rows.append(angles + "," + ",".join("%.5g" % v for v in values))

    header = [
        "# A synthetic measurement of a transmitting diffuser, written by",
        "# scripts/make_sample_measurement.py: an elliptical Gaussian lobe about the",
        "# straight-through direction with 3 % gain noise and a noise floor. Angles in radians.",
        "SOURCE synthetic",
        "SAMPLE_NAME sample diffuser",
        "MEASUREMENT_TYPE BSDF, transmission",
        "NUM_POINTS %d" % len(rows),
        "VARS theta_i,phi_i,theta_s,phi_s," + ",".join(columns),
    ]
    output.parent.mkdir(parents=True, exist_ok=True)
    with open(output, "w", newline="\n") as out:
        out.write("\n".join(header + rows) + "\n")
    print("%s: %d samples, %d bytes" % (output, len(rows), output.stat().st_size))


if __name__ == "__main__":
    main()
