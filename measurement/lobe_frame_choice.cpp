#include "lobe_frame_choice.h"

#include <algorithm>
#include <cmath>

#include "number_text.h"

namespace tabscatter::tools {

namespace {

std::string Percent(double share) { return Number(std::round(share * 100.0)) + " %"; }

// "0 and 90", "0, 45 and 90".
std::string Listed(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::string text;
    for (std::size_t k = 0; k < values.size(); ++k)
        text += (k == 0 ? "" : k + 1 == values.size() ? " and " : ", ") + Number(values[k]);
    return text;
}

std::string FrameName(LobeFrame frame) {
    return frame == LobeFrame::Surface ? "the surface's" : "the plane of incidence's";
}

}  // namespace

void SettleLobeFrame(MeasuredLobes& lobes, const std::vector<char>& served, LobeFrame asked) {
    // The lobes of neighbouring azimuths at each polar angle of incidence, compared.
    double surface = 0.0, plane = 0.0;
    int pairs = 0;
    bool oblique = false;
    std::vector<double> azimuths;
    std::vector<double> measured;  // every oblique served incidence's phi_i
    for (const PolarGroup& group : lobes.groups) {
        if (AtNormalIncidence(group.polarDegrees)) continue;
        oblique = true;
        for (const AzimuthSet& set : group.azimuths)
            for (int k : set.lobes)
                if (served[k]) measured.push_back(lobes.lobes[k].azimuthDegrees);
        for (std::size_t k = 0; k + 1 < group.azimuths.size(); ++k) {
            const int first = group.azimuths[k].lobes.front();
            const int second = group.azimuths[k + 1].lobes.front();
            if (!served[first] || !served[second]) continue;
            const MeasuredLobe &a = lobes.lobes[first], &b = lobes.lobes[second];
            const FrameAgreement agreement =
                CompareFrames({&a.raster, a.foldedDegrees}, {&b.raster, b.foldedDegrees});
            surface += agreement.surface, plane += agreement.plane, ++pairs;
            azimuths.push_back(a.azimuthDegrees), azimuths.push_back(b.azimuthDegrees);
        }
    }
    const std::string asAsked = asked == LobeFrame::FromData ? "" : ", as asked";
    if (!oblique) {
        lobes.frame = LobeFrame::Surface;
        lobes.notes.push_back("Lobe frame: the surface's: measured at normal incidence only, "
                              "the lobe keeps its orientation on the surface at every azimuth");
        return;
    }
    if (pairs == 0) {
        // Azimuths the plug-in folds onto one another (0 and 180, say) count as one.
        const std::string listed = Listed(measured);
        const std::string one = listed.find(" and ") == std::string::npos
                                    ? ": one incident azimuth measured"
                                    : ": the incident azimuths measured (phi_i " + listed +
                                          " deg) fold onto one";
        lobes.frame = asked == LobeFrame::Surface ? LobeFrame::Surface : LobeFrame::Plane;
        lobes.notes.push_back(
            "Lobe frame: " + FrameName(lobes.frame) + asAsked + one +
            (lobes.frame == LobeFrame::Plane
                 ? ", so the surface is taken as isotropic (the lobe turns with the plane of "
                   "incidence)"
                 : ", so the lobe keeps its orientation on the surface at every azimuth"));
        return;
    }
    surface /= pairs, plane /= pairs;
    lobes.frame = asked != LobeFrame::FromData ? asked
                  : surface > plane           ? LobeFrame::Surface
                                              : LobeFrame::Plane;
    const bool inSurface = lobes.frame == LobeFrame::Surface;
    lobes.notes.push_back("Lobe frame: " + FrameName(lobes.frame) + asAsked +
                          ": the lobes measured at phi_i " + Listed(azimuths) + " deg agree " +
                          Percent(inSurface ? surface : plane) + " there, " +
                          Percent(inSurface ? plane : surface) +
                          (inSurface ? " in the plane of incidence" : " in the surface's frame"));
}

}  // namespace tabscatter::tools
