#include "sampled_measurement.h"

#include <cmath>

#include "model/angles.h"

namespace tabscatter::tools {

PlaneOffset OffsetInPlaneOfIncidence(double incidentPolar, double incidentAzimuth,
                                     double scatterPolar, double scatterAzimuth) {
    constexpr double Degree = RadiansPerDegree;
    const double travel = (incidentAzimuth + 180.0) * Degree;
    const double si = std::sin(incidentPolar * Degree), ss = std::sin(scatterPolar * Degree);
    const double dl = ss * std::cos(scatterAzimuth * Degree) - si * std::cos(travel);
    const double dm = ss * std::sin(scatterAzimuth * Degree) - si * std::sin(travel);
    return {dl * std::cos(travel) + dm * std::sin(travel),
            -dl * std::sin(travel) + dm * std::cos(travel)};
}

Measurement SampledMeasurement(
    const GoniometerGrid& grid,
    const std::function<double(double thetaI, double phiI, double thetaS, double phiS)>& bsdf,
    const std::string& file) {
    Measurement measurement;
    measurement.file = file;
    measurement.column = "bsdf";
    measurement.valueColumns = {"bsdf"};
    int line = 2;
    const int polarSteps =
        static_cast<int>(std::floor(grid.scatterPolarMaxDegrees / grid.scatterPolarStepDegrees + 1e-9));
    const int azimuthSteps = static_cast<int>(std::lround(360.0 / grid.scatterAzimuthStepDegrees));
    for (double thetaI : grid.incidentPolarDegrees)
        for (double phiI : grid.incidentAzimuthDegrees) {
            MeasuredIncidence incidence{thetaI, phiI, line, {}};
            for (int p = 0; p <= polarSteps; ++p) {
                const double thetaS = p * grid.scatterPolarStepDegrees;
                for (int a = 0; a < (p == 0 ? 1 : azimuthSteps); ++a) {
                    const double phiS = a * grid.scatterAzimuthStepDegrees;
                    incidence.samples.push_back({thetaS, phiS, bsdf(thetaI, phiI, thetaS, phiS)});
                    ++line;
                }
            }
            measurement.sampleCount += incidence.samples.size();
            measurement.incidences.push_back(std::move(incidence));
        }
    return measurement;
}

}  // namespace tabscatter::tools
