// Drawing pieces for charts with cairo: tick positions, text, a colour scale, and a
// frame with ticks and labels around a plot area.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace tabscatter::cli {

struct Rgb {
    double r, g, b;
};

// A perceptually even scale from dark blue (0) through green to yellow (1).
Rgb ColourScale(double t);

// Tick values at a step of 1, 2 or 5 times a power of ten, about `count` of them.
std::vector<double> NiceTicks(double lower, double upper, int count);
std::string TickLabel(double value, const std::vector<double>& ticks);

// Draws `text` with its anchor (0 left/top, 0.5 centre, 1 right/bottom) at (x, y), turned
// by `angle` radians about that point.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, double size,
              double anchorX, double anchorY, double angle = 0.0, bool bold = false);

// DrawText unturned, its size cut as far as needed for the text to fit `maxWidth` pixels:
// a title too long for the picture is drawn smaller, never clipped.
void DrawTextWithin(cairo_t* cr, const std::string& text, double x, double y, double size,
                    double maxWidth, double anchorX, double anchorY, bool bold = false);

// A plot area in pixels, mapping data x and y onto it (y rising upward).
struct PlotArea {
    double left, top, width, height;
    double xLower, xUpper, yLower, yUpper;

    double X(double x) const { return left + (x - xLower) / (xUpper - xLower) * width; }
    double Y(double y) const { return top + height - (y - yLower) / (yUpper - yLower) * height; }
};

// The frame, light grid lines, tick marks with labels and the axis titles.
void DrawAxes(cairo_t* cr, const PlotArea& area, const std::string& xTitle,
              const std::string& yTitle);

// Values over a grid of `columns` x `rows` cells (row after row, the first row at the
// bottom), drawn into the rectangle on a log colour scale over `decades` below `peak`.
// Cells at or below zero stay white.
void DrawLogDensity(cairo_t* cr, double left, double top, double width, double height,
                    const std::vector<double>& values, int columns, int rows, double peak,
                    double decades);

// The key of that scale: a bar with a label at each decade, 1 at the top, and a title
// along its side.
void DrawLogColourKey(cairo_t* cr, double left, double top, double height, int decades,
                      const std::string& title);

// A white image of the given size with its drawing context.
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
};
Canvas MakeCanvas(int width, int height);

// Writes the canvas as a PNG file and frees it. On failure `error` names the file.
bool WriteCanvas(Canvas canvas, const std::string& path, std::string& error);

}  // namespace tabscatter::cli
