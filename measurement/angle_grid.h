// Samples on a measured grid: every polar angle with every azimuth (the pole apart, where
// all azimuths meet), interpolated bilinearly in the two angles.
#pragma once

#include <vector>

#include "measurement.h"

namespace tabscatter::tools {

// Measured angles closer than this (degrees) are one angle: files round their angles.
inline constexpr double AngleTolerance = 1e-3;

double Wrap360(double degrees);

struct AngleGrid {
    std::vector<double> polar, azimuth;  // degrees, ascending; azimuths in [0, 360)
    std::vector<double> values;          // [polar index][azimuth index]
    bool wraps = false;                  // the azimuths go all the way round
    bool hasPole = false;                // a value at the normal, inside the first ring
    double pole = 0.0;

    // The BSDF at (theta, phi) in degrees; 0 outside the measured area.
    double Value(double theta, double phi) const;

    double At(int p, int a) const { return values[static_cast<std::size_t>(p) * azimuth.size() + a]; }
    double Ring(int p, double phi) const;
};

// The grid the samples form, if they form one: at least two polar angles besides the pole
// and two azimuths, each pair measured once.
bool FindAngleGrid(const std::vector<ScatterSample>& samples, AngleGrid& grid);

// The steps between neighbouring polar angles, in radians (near the normal, their length in
// direction-cosine space): the raster over the lobe resolves the finest of them, where the
// lab measured closely about a peak. The steps in azimuth near the pole, and the polar steps
// near grazing foreshortened, are smaller still but say nothing about the lobe.
std::vector<double> GridPolarSteps(const AngleGrid& grid);

}  // namespace tabscatter::tools
