// Scatter models that make-tables tabulates. Each is a BSDF shape over direction-cosine
// space: the scattered power per unit projected solid angle (dl dm) depends only on the
// distance |beta - beta0| between the scattered direction's (l, m) and the incident one's.
// That shift invariance is what measured scatter from smooth surfaces shows, and it makes
// every lobe change its shape about the incident direction as the incidence tilts.
#pragma once

#include <string>

namespace tabscatter::tools {

enum class ScatterModelKind { Gaussian, Lambertian, Abg };

struct ScatterModel {
    ScatterModelKind kind = ScatterModelKind::Gaussian;
    // Scatter is kept within this angle of the incident direction (degrees).
    double coneDegrees = 20.0;
    // Gaussian: the standard deviation of the lobe at normal incidence (degrees).
    double widthDegrees = 5.0;
    // ABg: BSDF = A / (B + |beta - beta0|^g); A only scales the total and drops out.
    double b = 1e-3;
    double g = 2.0;
};

// The tables hold azimuth rows for polar scatter angles up to 55 degrees, so every angle a
// table gives must stay below 56.
inline constexpr double ConeLimitDegrees = 56.0;

const char* ModelName(ScatterModelKind kind);
bool ModelKindFromName(const std::string& name, ScatterModelKind& kind);

// Narrower gaussian lobes the tools cannot resolve: the trace measures angles near 0 in
// steps of 1e-8 degrees, so a lobe of 0.001 degrees is measured to about 1e-4 of itself.
inline constexpr double MinGaussianWidthDegrees = 0.001;

// The share of a gaussian lobe beyond the cone, at normal incidence: what the tables lose.
double GaussianShareBeyondCone(double widthDegrees, double coneDegrees);

// The widest gaussian lobe of which at most `share` lies beyond the cone.
double WidestGaussianWithin(double coneDegrees, double share);

// The defaults of each model; the gaussian's cone follows its width unless given.
ScatterModel DefaultModel(ScatterModelKind kind);
double DefaultGaussianCone(double widthDegrees);

// Empty when the model can be tabulated; otherwise what is wrong, naming the parameter.
std::string ModelParameterProblem(const ScatterModel& model);

// One line for people: the model and its parameters.
std::string DescribeModel(const ScatterModel& model);

// The BSDF shape at a distance `directionCosineDistance` = |beta - beta0|, up to a constant.
double ProjectedDensity(const ScatterModel& model, double directionCosineDistance);

// The angle over which the density changes markedly near the incident direction (degrees):
// integration must resolve it.
double FeatureScaleDegrees(const ScatterModel& model);

}  // namespace tabscatter::tools
