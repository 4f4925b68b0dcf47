#include "set_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/angles.h"
#include "plot_drawing.h"
#include "table_grid.h"
#include "table_lobe.h"

namespace tabscatter::cli {

namespace {

constexpr double PanelSize = 150.0;
constexpr int PanelCells = 150;       // cells per side of a panel's density
constexpr int CellSamples = 3;        // samples per side of a cell
constexpr double ColumnStep = PanelSize + 26.0;
constexpr double RowStep = PanelSize + 42.0;
constexpr double GridLeft = 110.0;
constexpr double GridTop = 150.0;
constexpr double Decades = 3.0;

struct Panel {
    int id;
    std::string fault;            // empty for a sound table
    std::vector<double> density;  // per square degree, PanelCells x PanelCells, m rising
};

// The panel's top-left corner: polar bands down, azimuth bands across.
double PanelLeft(int id) { return GridLeft + ColumnStep * (id % 100 - 1); }
double PanelTop(int id) { return GridTop + RowStep * (id / 100 - 1); }

// The lobe over the square of half-size `reach` degrees, laid out as the plug-in turns
// local angles: an offset of theta (-cos phi, sin phi), close to the offset along x and y.
std::vector<double> PanelDensity(const tools::ScatterTable& table, double reach) {
    std::vector<double> density(static_cast<std::size_t>(PanelCells) * PanelCells);
    const double step = 2.0 * reach / (PanelCells * CellSamples);
    for (int row = 0; row < PanelCells; ++row)
        for (int column = 0; column < PanelCells; ++column) {
            double sum = 0.0;
            for (int i = 0; i < CellSamples; ++i)
                for (int j = 0; j < CellSamples; ++j) {
                    const double x = -reach + step * (column * CellSamples + j + 0.5);
                    const double y = -reach + step * (row * CellSamples + i + 0.5);
                    double phi = std::atan2(y, -x) * DegreesPerRadian;
                    if (phi < 0.0) phi += 360.0;
                    sum += tools::LobeDensity(table, std::hypot(x, y), phi);
                }
            density[static_cast<std::size_t>(row) * PanelCells + column] =
                sum / (CellSamples * CellSamples);
        }
    return density;
}

// Breaks `text` into lines of at most `width` characters at spaces.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines{""};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        start = end + 1;
    }
    return lines;
}

void DrawFaultyPanel(cairo_t* cr, const Panel& panel) {
    const double left = PanelLeft(panel.id), top = PanelTop(panel.id);
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1.0, 0.88, 0.88);
    cairo_rectangle(cr, left, top, PanelSize, PanelSize);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.8, 0.0, 0.0);
    DrawText(cr, panel.fault == "missing" ? "MISSING" : "FAULTY", left + PanelSize / 2, top + 22,
             15, 0.5, 0.5, 0.0, true);
    std::vector<std::string> lines = Wrapped(panel.fault, 22);
    if (lines.size() > 6) {
        lines.resize(6);
        lines.back() += " ...";
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        DrawText(cr, lines[i], left + PanelSize / 2, top + 46 + 16 * i, 11, 0.5, 0.5);
    cairo_restore(cr);
}

void DrawLobePanel(cairo_t* cr, const Panel& panel, double peak) {
    const double left = PanelLeft(panel.id), top = PanelTop(panel.id);
    DrawLogDensity(cr, left, top, PanelSize, PanelSize, panel.density, PanelCells, PanelCells,
                   peak, Decades);
    // The straight-through direction.
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0.85, 0.1, 0.1, 0.8);
    cairo_set_line_width(cr, 1.0);
    const double x = left + PanelSize / 2, y = top + PanelSize / 2;
    cairo_move_to(cr, x - 5, y);
    cairo_line_to(cr, x + 5, y);
    cairo_move_to(cr, x, y - 5);
    cairo_line_to(cr, x, y + 5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void DrawFrameAndLabel(cairo_t* cr, const Panel& panel) {
    const double left = PanelLeft(panel.id), top = PanelTop(panel.id);
    const tools::Incidence incidence = tools::IncidenceOfTable(panel.id);
    char label[64];
    std::snprintf(label, sizeof label, "%d   %.0f°, %.0f°", panel.id, incidence.polarDegrees,
                  incidence.azimuthDegrees);
    cairo_save(cr);
    const bool faulty = !panel.fault.empty();
    faulty ? cairo_set_source_rgb(cr, 0.8, 0.0, 0.0) : cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, faulty ? 2.0 : 1.0);
    cairo_rectangle(cr, left + 0.5, top + 0.5, PanelSize, PanelSize);
    cairo_stroke(cr);
    DrawText(cr, label, left + PanelSize / 2, top - 8, 13, 0.5, 1.0, 0.0, faulty);
    cairo_restore(cr);
}

// The widest cone of the sound tables (their last polar quantile), with a margin, rounded up
// to a tidy number of degrees: one extent for every panel, so that widths compare, and wide
// enough that no lobe is cut flat at a panel's edge.
double CommonReach(const std::vector<Panel>& panels, const tools::TableSetCheck& check) {
    double widest = 0.0;
    for (const Panel& panel : panels)
        if (panel.fault.empty())
            widest = std::max(widest, check.tables[TableIndexForId(panel.id)].polarQuantiles[100]);
    if (!(widest > 0.0)) return 10.0;
    const double steps[] = {0.5, 1, 2, 2.5, 5, 10, 15, 20, 25, 30, 40, 50, 60};
    for (double step : steps)
        if (step >= 1.05 * widest) return step;
    return 60.0;
}

}  // namespace

bool WriteSetPlot(const std::string& path, const std::string& dataDirectory,
                  const tools::TableSetCheck& check, std::string& error) {
    const std::vector<std::string> faults = PanelFaults(check);
    std::vector<Panel> panels;
    for (int index = 0; index < TableCount; ++index)
        panels.push_back({TableIdForIndex(index), faults[index], {}});
    const double reach = CommonReach(panels, check);
    double peak = 0.0;
    for (Panel& panel : panels)
        if (panel.fault.empty()) {
            panel.density = PanelDensity(check.tables[TableIndexForId(panel.id)], reach);
            peak = std::max(peak, *std::max_element(panel.density.begin(), panel.density.end()));
        }

    const Canvas canvas = MakeCanvas(SetPlotWidth, SetPlotHeight);
    cairo_t* cr = canvas.cr;
    for (const Panel& panel : panels) {
        if (panel.fault.empty())
            DrawLobePanel(cr, panel, peak);
        else
            DrawFaultyPanel(cr, panel);
        DrawFrameAndLabel(cr, panel);
    }

    char title[512];
    std::snprintf(title, sizeof title, "tabscatter check of %s:  %d tables, %s",
                  dataDirectory.c_str(), TableCount, SetPlotState(faults).c_str());
    DrawText(cr, title, SetPlotWidth / 2.0, 36, 22, 0.5, 0.5, 0.0, true);
    DrawText(cr, "folded incident azimuth →", GridLeft + 3.5 * ColumnStep - 13, GridTop - 62, 16,
             0.5, 0.5);
    for (int band = 1; band <= AzimuthBandCount; ++band)
        DrawText(cr, TickLabel(tools::IncidenceOfTable(100 + band).azimuthDegrees, {0, 15}) + "°",
                 PanelLeft(100 + band) + PanelSize / 2, GridTop - 36, 15, 0.5, 0.5, 0.0, true);
    DrawText(cr, "incident polar angle →", GridLeft - 72, GridTop + 2.5 * RowStep - 21, 16, 0.5,
             0.5, Pi / 2);
    for (int band = 1; band <= PolarBandCount; ++band)
        DrawText(cr, TickLabel(tools::IncidenceOfTable(100 * band + 1).polarDegrees, {0, 5}) + "°",
                 GridLeft - 14, PanelTop(100 * band + 1) + PanelSize / 2, 15, 1.0, 0.5, 0.0, true);

    const double keyLeft = GridLeft + 7 * ColumnStep;
    DrawLogColourKey(cr, keyLeft, GridTop, 2 * RowStep + PanelSize,
                     int(Decades), "density, relative to the densest of all (log scale)");

    char caption[512];
    std::snprintf(caption, sizeof caption,
                  "Each panel: the table's lobe about the straight-through direction (red cross), "
                  "%g° from the centre to each edge, same scale for all.",
                  reach);
    const double captionTop = GridTop + 5 * RowStep - 8;
    DrawText(cr, caption, GridLeft, captionTop, 15, 0.0, 0.5);
    DrawText(cr,
             "A scatter angle theta at local azimuth phi lies at theta (-cos phi, sin phi): "
             "the offset along x and y, nearly. Red panels: tables that are faulty or missing.",
             GridLeft, captionTop + 24, 15, 0.0, 0.5);
    return WriteCanvas(canvas, path, error);
}

}  // namespace tabscatter::cli
