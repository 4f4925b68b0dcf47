#include "trace_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/angles.h"
#include "plot_drawing.h"
#include "trace_report.h"

namespace tabscatter::cli {

namespace {

constexpr int ImageWidth = 1600;
constexpr int ImageHeight = 680;
constexpr double PanelTop = 110.0;
constexpr double PanelHeight = 480.0;

// Densities are shown on a log scale over this many decades below the densest cell.
constexpr double Decades = 3.0;

std::string Degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g°", value);
    return text;
}

void DrawDirectionPanel(cairo_t* cr, const DirectionCosineHistogram& histogram,
                        const tools::Direction& incident) {
    const PlotArea area{110.0, PanelTop, PanelHeight, PanelHeight,
                        histogram.centreL - histogram.halfSize, histogram.centreL + histogram.halfSize,
                        histogram.centreM - histogram.halfSize, histogram.centreM + histogram.halfSize};
    DrawText(cr, "Scattered directions on the (l, m) plane", area.left + area.width / 2,
             PanelTop - 18, 18, 0.5, 1.0, 0.0, true);

    const std::uint64_t peak = *std::max_element(histogram.counts.begin(), histogram.counts.end());
    DrawLogDensity(cr, area.left, area.top, area.width, area.height,
                   std::vector<double>(histogram.counts.begin(), histogram.counts.end()),
                   histogram.bins, histogram.bins, double(peak), Decades);

    DrawAxes(cr, area, "l  (direction cosine along x)", "m  (direction cosine along y)");

    // The incident direction, about which the tables scatter.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.85, 0.1, 0.1);
    cairo_set_line_width(cr, 2.0);
    const double x = area.X(incident.l), y = area.Y(incident.m);
    cairo_move_to(cr, x - 8, y);
    cairo_line_to(cr, x + 8, y);
    cairo_move_to(cr, x, y - 8);
    cairo_line_to(cr, x, y + 8);
    cairo_stroke(cr);
    // Named in the corner, which lies beyond the lobe's reach, rather than over the lobe.
    DrawText(cr, "+ incident direction", area.left + 6, area.top + 6, 14, 0.0, 0.0);
    cairo_restore(cr);

    DrawLogColourKey(cr, area.left + area.width + 22, area.top, area.height, int(Decades),
                     "rays per cell, relative to the densest (log scale)");
}

void DrawAnglePanel(cairo_t* cr, const AngleHistogram& histogram,
                    const std::vector<double>& predictedShares, std::uint64_t accepted) {
    const double width = histogram.binWidthDegrees;
    const std::size_t bins = histogram.counts.size();
    std::vector<double> traced(bins), predicted(bins);
    double top = 0.0;
    for (std::size_t bin = 0; bin < bins; ++bin) {
        traced[bin] = accepted ? histogram.counts[bin] / (double(accepted) * width) : 0.0;
        predicted[bin] = predictedShares[bin] / width;
        top = std::max({top, traced[bin], predicted[bin]});
    }
    if (!(top > 0.0)) top = 1.0;

    // The legend goes into the upper corner where the bars are lower, with room made above
    // them when they reach high there too.
    const std::size_t side = std::max<std::size_t>(1, bins * 2 / 5);
    const double leftHigh = *std::max_element(traced.begin(), traced.begin() + side);
    const double rightHigh = *std::max_element(traced.end() - side, traced.end());
    const double predictedLeft = *std::max_element(predicted.begin(), predicted.begin() + side);
    const double predictedRight = *std::max_element(predicted.end() - side, predicted.end());
    const bool legendRightSide = std::max(rightHigh, predictedRight) <= std::max(leftHigh, predictedLeft);
    const double cornerHigh = legendRightSide ? std::max(rightHigh, predictedRight)
                                              : std::max(leftHigh, predictedLeft);
    const PlotArea area{880.0, PanelTop, 660.0, PanelHeight, 0.0, width * bins, 0.0,
                        std::max(1.1 * top, cornerHigh / 0.78)};
    DrawText(cr, "Scatter angle, traced and as the tables predict", area.left + area.width / 2,
             PanelTop - 18, 18, 0.5, 1.0, 0.0, true);

    // The bars as one outline, so that no seams show between neighbours.
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.62, 0.76, 0.91);
    cairo_move_to(cr, area.X(0), area.Y(0));
    for (std::size_t bin = 0; bin < bins; ++bin) {
        cairo_line_to(cr, area.X(width * bin), area.Y(traced[bin]));
        cairo_line_to(cr, area.X(width * (bin + 1)), area.Y(traced[bin]));
    }
    cairo_line_to(cr, area.X(width * bins), area.Y(0));
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);

    DrawAxes(cr, area, "scatter angle from the incident direction (degrees)",
             "share of accepted rays per degree");

    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.80, 0.10, 0.10);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (std::size_t bin = 0; bin < bins; ++bin) {
        const double x = area.X(width * (bin + 0.5)), y = area.Y(predicted[bin]);
        bin == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);

    const double legendLeft =
        legendRightSide ? area.left + area.width - 16 - 250 : area.left + 16;
    const double legendTop = area.top + 16;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_rectangle(cr, legendLeft, legendTop, 250, 62);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.62, 0.76, 0.91);
    cairo_rectangle(cr, legendLeft + 12, legendTop + 12, 28, 14);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.80, 0.10, 0.10);
    cairo_set_line_width(cr, 2.2);
    cairo_move_to(cr, legendLeft + 12, legendTop + 45);
    cairo_line_to(cr, legendLeft + 40, legendTop + 45);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    DrawText(cr, "traced through the plug-in", legendLeft + 50, legendTop + 19, 14, 0.0, 0.5);
    DrawText(cr, "predicted by the tables", legendLeft + 50, legendTop + 45, 14, 0.0, 0.5);
    cairo_restore(cr);
}

// Empty panels would say nothing: the reason goes across them.
void DrawNoRayServed(cairo_t* cr, const TracePrediction& prediction) {
    const std::string lines[] = {
        prediction.refusalReason.empty()
            ? std::string("No ray was served, though the tables serve this incidence.")
            : "No ray was served: " + prediction.refusalReason + ".",
        prediction.wouldBeServed.empty() ? std::string()
                                         : "The plug-in would serve " +
                                               prediction.wouldBeServed + ".",
    };
    const double top = PanelTop + PanelHeight / 2 - 50, height = 100;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 1.0, 0.97, 0.9, 0.95);
    cairo_rectangle(cr, 60, top, ImageWidth - 120, height);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    DrawText(cr, lines[0], ImageWidth / 2.0, top + 33, 20, 0.5, 0.5, 0.0, true);
    DrawText(cr, lines[1], ImageWidth / 2.0, top + 68, 18, 0.5, 0.5);
    cairo_restore(cr);
}

}  // namespace

bool WriteTracePlot(const std::string& path, const TraceSetup& setup,
                    const TracePrediction& prediction, const TraceCounts& counts,
                    std::string& error) {
    const Canvas canvas = MakeCanvas(ImageWidth, ImageHeight);
    cairo_t* cr = canvas.cr;

    const tools::Direction& d = setup.incident;
    const tools::Incidence incidence = tools::IncidenceOf(d);
    const double polar = incidence.polarDegrees, azimuth = incidence.azimuthDegrees;
    const std::uint64_t all = counts.accepted + counts.refused;
    char accepted[64];
    std::snprintf(accepted, sizeof accepted, "%.1f %% accepted",
                  all ? 100.0 * counts.accepted / double(all) : 0.0);
    DrawText(cr,
             "tabscatter trace of " + setup.dataDirectory + ":  incidence " + Degrees(polar) +
                 " from the z axis at azimuth " + Degrees(azimuth) + ",  " +
                 WithThousands(all) + " rays,  " + accepted,
             ImageWidth / 2.0, 40, 22, 0.5, 0.5, 0.0, true);

    DrawDirectionPanel(cr, counts.directions, setup.incident);
    DrawAnglePanel(cr, counts.angles, PredictedBinShares(prediction, counts.angles),
                   counts.accepted);
    if (counts.accepted == 0) DrawNoRayServed(cr, prediction);

    return WriteCanvas(canvas, path, error);
}

}  // namespace tabscatter::cli
