#include "compare_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/angles.h"
#include "plot_drawing.h"
#include "plot_titles.h"

namespace tabscatter::cli {

namespace {

constexpr double LobeTop = 130.0;
constexpr double LobeSize = 470.0;
constexpr double ProfileTop = 740.0;
constexpr double ProfileHeight = 340.0;
constexpr double Decades = 3.0;
constexpr int ProfilePoints = 161;

constexpr Rgb MeasuredColour{0.80, 0.10, 0.10};
constexpr Rgb TracedColour{0.15, 0.35, 0.80};

PlotArea LobeArea(const MeasurementComparison& comparison, double left) {
    return {left, LobeTop, LobeSize, LobeSize,
            comparison.centreL - comparison.halfSize, comparison.centreL + comparison.halfSize,
            comparison.centreM - comparison.halfSize, comparison.centreM + comparison.halfSize};
}

// The lines the profiles follow, dashed, so that the two lower charts can be placed.
void DrawProfilePaths(cairo_t* cr, const PlotArea& area, const tools::Direction& incident,
                      double reachDegrees) {
    const tools::Incidence incidence = tools::IncidenceOf(incident);
    const double phi = incidence.azimuthDegrees * RadiansPerDegree;
    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width, area.height);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_set_line_width(cr, 1.2);
    const double dash[] = {6.0, 4.0};
    cairo_set_dash(cr, dash, 2, 0.0);
    for (int step = 0; step <= 100; ++step) {
        const double alpha = reachDegrees * (step / 50.0 - 1.0);
        const tools::Direction s =
            tools::DirectionAt(incidence.polarDegrees + alpha, incidence.azimuthDegrees);
        step == 0 ? cairo_move_to(cr, area.X(s.l), area.Y(s.m)) : cairo_line_to(cr, area.X(s.l), area.Y(s.m));
    }
    const double chord = std::sin(reachDegrees * RadiansPerDegree);
    cairo_move_to(cr, area.X(incident.l + chord * std::sin(phi)), area.Y(incident.m - chord * std::cos(phi)));
    cairo_line_to(cr, area.X(incident.l - chord * std::sin(phi)), area.Y(incident.m + chord * std::cos(phi)));
    cairo_stroke(cr);
    cairo_restore(cr);
}

void DrawLobe(cairo_t* cr, const PlotArea& area, const std::vector<double>& values, int bins,
              double peak, const std::string& title, const tools::Direction& incident,
              double reachDegrees) {
    DrawText(cr, title, area.left + area.width / 2, area.top - 18, 18, 0.5, 1.0, 0.0, true);
    // Both lobes leave white what lies below the scale, the measured one included.
    std::vector<double> shown = values;
    for (double& value : shown)
        if (value < peak * std::pow(10.0, -Decades)) value = 0.0;
    DrawLogDensity(cr, area.left, area.top, area.width, area.height, shown, bins, bins, peak,
                   Decades);
    DrawProfilePaths(cr, area, incident, reachDegrees);
    DrawAxes(cr, area, "l  (direction cosine along x)", "m  (direction cosine along y)");
}

void DrawProfile(cairo_t* cr, double left, double width, const std::vector<ProfilePoint>& points,
                 const std::string& title, const std::string& xTitle) {
    double top = 0.0;
    for (const ProfilePoint& point : points) top = std::max({top, point.measured, point.traced});
    if (!(top > 0.0)) top = 1.0;
    const PlotArea area{left, ProfileTop, width, ProfileHeight, points.front().offsetDegrees,
                        points.back().offsetDegrees, 0.0, 1.12 * top};
    DrawText(cr, title, area.left + area.width / 2, area.top - 18, 18, 0.5, 1.0, 0.0, true);
    DrawAxes(cr, area, xTitle, "BSDF (per sr)");

    cairo_save(cr);
    cairo_rectangle(cr, area.left, area.top, area.width, area.height);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const struct {
        Rgb colour;
        double ProfilePoint::*value;
        double lineWidth;
    } curves[] = {{MeasuredColour, &ProfilePoint::measured, 2.6},
                  {TracedColour, &ProfilePoint::traced, 1.6}};
    for (const auto& curve : curves) {
        cairo_set_source_rgb(cr, curve.colour.r, curve.colour.g, curve.colour.b);
        cairo_set_line_width(cr, curve.lineWidth);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double x = area.X(points[i].offsetDegrees), y = area.Y(points[i].*curve.value);
            i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Legend, top right.
    const double legendLeft = area.left + area.width - 206, legendTop = area.top + 12;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_rectangle(cr, legendLeft, legendTop, 194, 56);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    const char* names[] = {"measured", "traced, scaled"};
    for (int i = 0; i < 2; ++i) {
        const double y = legendTop + 17 + 22 * i;
        cairo_set_source_rgb(cr, curves[i].colour.r, curves[i].colour.g, curves[i].colour.b);
        cairo_set_line_width(cr, curves[i].lineWidth);
        cairo_move_to(cr, legendLeft + 10, y);
        cairo_line_to(cr, legendLeft + 40, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        DrawText(cr, names[i], legendLeft + 50, y, 14, 0.0, 0.5);
    }
    cairo_restore(cr);
}

std::vector<double> DenseOffsets(double reachDegrees) {
    std::vector<double> offsets(ProfilePoints);
    for (int i = 0; i < ProfilePoints; ++i)
        offsets[i] = reachDegrees * (2.0 * i / (ProfilePoints - 1) - 1.0);
    return offsets;
}

}  // namespace

bool WriteComparePlot(const std::string& path, const TraceSetup& setup,
                      const std::string& measurementFile,
                      const MeasurementComparison& comparison, double reachDegrees,
                      std::string& error) {
    const Canvas canvas = MakeCanvas(ComparePlotWidth, ComparePlotHeight);
    cairo_t* cr = canvas.cr;
    const tools::Incidence incidence = tools::IncidenceOf(setup.incident);
    const bool traced = std::any_of(comparison.traced.begin(), comparison.traced.end(),
                                    [](double value) { return value > 0.0; });
    const double width = ComparePlotWidth - 40.0;
    DrawTextWithin(cr, ComparePlotHeading(setup, measurementFile), ComparePlotWidth / 2.0, 30,
                   21, width, 0.5, 0.5, true);
    const std::string summary = traced ? AgreementSummary(comparison)
                                       : comparison.origin + ": no ray traced within the cone";
    DrawTextWithin(cr, summary, ComparePlotWidth / 2.0, 60, 17, width, 0.5, 0.5, true);

    const double peak = *std::max_element(comparison.measured.begin(), comparison.measured.end());
    DrawLobe(cr, LobeArea(comparison, 120.0), comparison.measured, comparison.bins, peak,
             comparison.atMeasuredIncidence ? "Measured BSDF" : "Measured BSDF, " + comparison.origin,
             setup.incident, reachDegrees);
    DrawLobe(cr, LobeArea(comparison, 720.0), comparison.traced, comparison.bins, peak,
             "Traced through the plug-in", setup.incident, reachDegrees);
    DrawLogColourKey(cr, 1230.0, LobeTop, LobeSize, int(Decades),
                     "BSDF relative to the measured peak (log scale)");

    const std::vector<double> offsets = DenseOffsets(reachDegrees);
    char across[96];
    std::snprintf(across, sizeof across, "offset toward azimuth %.4g° (degrees)",
                  incidence.azimuthDegrees + 90.0);
    DrawProfile(cr, 120.0, 620.0, Profile(comparison, setup.incident, ProfileAxis::Along, offsets),
                "Along the plane of incidence",
                "offset from straight through, + away from the normal (degrees)");
    DrawProfile(cr, 880.0, 620.0, Profile(comparison, setup.incident, ProfileAxis::Across, offsets),
                "Across the plane of incidence", across);
    DrawText(cr,
             "Dashed lines on the lobes: the paths of the two profiles. The traced BSDF is scaled "
             "so that its integrated scatter within the tables' cone equals the measured one.",
             ComparePlotWidth / 2.0, ComparePlotHeight - 30, 15, 0.5, 0.5);
    return WriteCanvas(canvas, path, error);
}

}  // namespace tabscatter::cli
