#include "table_models.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "model/angles.h"
#include "number_text.h"

namespace tabscatter::tools {

namespace {

constexpr double Degree = RadiansPerDegree;

}  // namespace

const char* ModelName(ScatterModelKind kind) {
    switch (kind) {
        case ScatterModelKind::Gaussian: return "gaussian";
        case ScatterModelKind::Lambertian: return "lambertian";
        case ScatterModelKind::Abg: return "abg";
    }
    return "?";
}

bool ModelKindFromName(const std::string& name, ScatterModelKind& kind) {
    for (ScatterModelKind candidate :
         {ScatterModelKind::Gaussian, ScatterModelKind::Lambertian, ScatterModelKind::Abg}) {
        if (name == ModelName(candidate)) {
            kind = candidate;
            return true;
        }
    }
    return false;
}

double DefaultGaussianCone(double widthDegrees) {
    // Four standard deviations leave e^-8 of the lobe outside; the cone stays in the tables.
    return std::min(4.0 * widthDegrees, 55.0);
}

ScatterModel DefaultModel(ScatterModelKind kind) {
    ScatterModel model;
    model.kind = kind;
    switch (kind) {
        case ScatterModelKind::Gaussian: model.coneDegrees = DefaultGaussianCone(model.widthDegrees); break;
        case ScatterModelKind::Lambertian: model.coneDegrees = 30.0; break;
        case ScatterModelKind::Abg: model.coneDegrees = 40.0; break;
    }
    return model;
}

std::string ModelParameterProblem(const ScatterModel& model) {
    // The model's own parameters first: a cone derived from a bad width would otherwise be
    // blamed for it.
    switch (model.kind) {
        case ScatterModelKind::Gaussian:
            if (!std::isfinite(model.widthDegrees) || model.widthDegrees <= 0.0 ||
                model.widthDegrees >= 90.0)
                return "--width " + Number(model.widthDegrees) +
                       ": the width must be an angle above 0 and below 90 degrees";
            if (model.widthDegrees < MinGaussianWidthDegrees)
                return "--width " + Number(model.widthDegrees) + ": narrower than " +
                       Number(MinGaussianWidthDegrees) +
                       " degrees, which the tools cannot resolve: the trace measures angles "
                       "near 0 in steps of 1e-08 degrees, so a lobe this narrow could be "
                       "neither traced nor checked";
            break;
        case ScatterModelKind::Lambertian: break;
        case ScatterModelKind::Abg:
            if (!std::isfinite(model.b) || model.b <= 0.0)
                return "--b " + Number(model.b) +
                       ": B must be positive (with B = 0 the lobe has no finite total)";
            if (!std::isfinite(model.g) || model.g < 0.0 || model.g > 10.0)
                return "--g " + Number(model.g) + ": g must lie from 0 to 10";
            break;
    }
    const double cone = model.coneDegrees;
    if (!std::isfinite(cone) || cone <= 0.0)
        return "--cone " + Number(cone) + ": the cone must be a positive angle in degrees";
    if (cone >= ConeLimitDegrees)
        return "--cone " + Number(cone) +
               ": scatter angles must stay below 56 degrees, since the tables hold azimuth "
               "rows for polar angles up to 55 degrees only";
    return {};
}

double GaussianShareBeyondCone(double widthDegrees, double coneDegrees) {
    // At normal incidence the power per unit projected solid angle is the lobe itself, a
    // circular gaussian of deviation sin(width) over the unit disc of (l, m); the cone is
    // the disc of radius sin(cone).
    const double sigma = std::sin(widthDegrees * Degree);
    const double c = std::sin(coneDegrees * Degree);
    const double inside = -std::expm1(-0.5 * c * c / (sigma * sigma));
    const double all = -std::expm1(-0.5 / (sigma * sigma));
    return std::max(0.0, 1.0 - inside / all);
}

double WidestGaussianWithin(double coneDegrees, double share) {
    double narrow = MinGaussianWidthDegrees, wide = 89.999;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (narrow + wide);
        (GaussianShareBeyondCone(mid, coneDegrees) <= share ? narrow : wide) = mid;
    }
    return narrow;
}

std::string DescribeModel(const ScatterModel& model) {
    std::ostringstream text;
    text << ModelName(model.kind);
    switch (model.kind) {
        case ScatterModelKind::Gaussian: text << " (width " << model.widthDegrees << " degrees"; break;
        case ScatterModelKind::Lambertian: text << " ("; break;
        case ScatterModelKind::Abg: text << " (B " << model.b << ", g " << model.g; break;
    }
    text << (model.kind == ScatterModelKind::Lambertian ? "" : ", ") << "cone "
         << model.coneDegrees << " degrees)";
    return text.str();
}

double ProjectedDensity(const ScatterModel& model, double directionCosineDistance) {
    const double d = directionCosineDistance;
    switch (model.kind) {
        case ScatterModelKind::Gaussian: {
            const double sigma = std::sin(model.widthDegrees * Degree);
            return std::exp(-0.5 * (d * d) / (sigma * sigma));
        }
        case ScatterModelKind::Lambertian: return 1.0;
        case ScatterModelKind::Abg:
            return 1.0 / (model.b + (model.g == 2.0 ? d * d : std::pow(d, model.g)));
    }
    return 0.0;
}

double FeatureScaleDegrees(const ScatterModel& model) {
    switch (model.kind) {
        case ScatterModelKind::Gaussian: return model.widthDegrees;
        case ScatterModelKind::Lambertian: return model.coneDegrees;
        case ScatterModelKind::Abg: {
            // The shoulder, where |beta - beta0|^g reaches B.
            if (model.g == 0.0) return model.coneDegrees;
            const double shoulder = std::pow(model.b, 1.0 / model.g);
            return shoulder >= 1.0 ? model.coneDegrees : std::asin(shoulder) / Degree;
        }
    }
    return model.coneDegrees;
}

}  // namespace tabscatter::tools
