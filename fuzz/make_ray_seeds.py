#!/usr/bin/env python3
"""Writes the seed corpus of ray_data_fuzzer: whole ray data arrays (300 doubles,
little-endian), one per kind of ray the plug-in must answer. Run from fuzz/."""
import math
import os
import struct

L, M, N, NX, NY, NZ, SEED, TRANSMISSION = 4, 5, 6, 7, 8, 9, 16, 51
NAN, INF = float("nan"), float("inf")


def at(theta, phi):
    t, p = math.radians(theta), math.radians(phi)
    return (math.sin(t) * math.cos(p), math.sin(t) * math.sin(p), math.cos(t))


SEEDS = {
    "worked_example": dict(d=(0.1, 0.05, 0.99373), seed=12345, t=0.9),
    "normal_incidence": dict(d=(0.0, 0.0, 1.0), seed=1),
    "third_quadrant": dict(d=at(12, 220), seed=777),
    "refusal_band": dict(d=at(22, 40), seed=4242),
    "beyond_the_tables": dict(d=at(30, 10), seed=5),
    "upside_down_normal": dict(d=(0.0, 0.0, 1.0), normal=(0.0, 0.0, -1.0), seed=3),
    "tilted_normal": dict(d=at(5, 5), normal=(0.0, 0.0447, 0.999), seed=3),
    "nan_normal_z": dict(d=at(8, 80), normal=(0.3, -0.2, NAN), seed=9),
    "nan_direction": dict(d=(NAN, 0.1, 0.99), seed=11),
    "infinite_direction": dict(d=(INF, -INF, 1.0), seed=11),
    "signed_zeros": dict(d=(-0.0, 0.0, 0.5), seed=2),
    "longer_than_unit": dict(d=(0.3, 0.3, 2.0), seed=8),
    "huge_seed_negative_transmission": dict(d=at(3, 60), seed=1e300, t=-0.5),
    "nan_seed_and_transmission": dict(d=at(17, 89), seed=NAN, t=NAN),
}


def ray_array(d, normal=(0.0, 0.0, 1.0), seed=0.0, t=1.0):
    values = [0.0] * 300
    values[L], values[M], values[N] = d
    values[NX], values[NY], values[NZ] = normal
    values[SEED], values[TRANSMISSION] = seed, t
    return struct.pack("<300d", *values)


os.makedirs("corpus/ray_data", exist_ok=True)
for name, ray in SEEDS.items():
    with open(os.path.join("corpus/ray_data", name), "wb") as out:
        out.write(ray_array(**ray))
