#include "plot_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "model/angles.h"
#include "pictures.h"
#include "tidy_step.h"

namespace tabscatter::cli {

namespace {

constexpr double TickFontSize = 14.0;
constexpr double TitleFontSize = 16.0;
constexpr double TickLength = 6.0;

}  // namespace

bool PicturesAvailable() { return true; }

Rgb ColourScale(double t) {
    // Samples of the viridis scale, linearly interpolated.
    static const Rgb stops[] = {{0.267, 0.005, 0.329}, {0.283, 0.141, 0.458},
                                {0.254, 0.265, 0.530}, {0.207, 0.372, 0.553},
                                {0.164, 0.471, 0.558}, {0.128, 0.567, 0.551},
                                {0.135, 0.659, 0.518}, {0.267, 0.749, 0.441},
                                {0.478, 0.821, 0.318}, {0.741, 0.873, 0.150},
                                {0.993, 0.906, 0.144}};
    constexpr int last = sizeof stops / sizeof stops[0] - 1;
    const double x = std::clamp(t, 0.0, 1.0) * last;
    const int i = std::min(static_cast<int>(x), last - 1);
    const double f = x - i;
    return {stops[i].r + f * (stops[i + 1].r - stops[i].r),
            stops[i].g + f * (stops[i + 1].g - stops[i].g),
            stops[i].b + f * (stops[i + 1].b - stops[i].b)};
}

std::vector<double> NiceTicks(double lower, double upper, int count) {
    const double step = TidyStep((upper - lower) / std::max(count, 1), {1.0, 2.0, 5.0});
    std::vector<double> ticks;
    for (double tick = std::ceil(lower / step - 1e-9) * step; tick <= upper + 1e-9 * step;
         tick += step)
        ticks.push_back(std::fabs(tick) < 1e-12 * step ? 0.0 : tick);
    return ticks;
}

std::string TickLabel(double value, const std::vector<double>& ticks) {
    const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1.0;
    const int decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

namespace {

// The face every label is drawn in, at `size`.
void SelectFont(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

}  // namespace

void DrawText(cairo_t* cr, const std::string& text, double x, double y, double size,
              double anchorX, double anchorY, double angle, bool bold) {
    cairo_save(cr);
    SelectFont(cr, size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // Anchor vertically on the height of capitals, so that labels line up whatever letters
    // they hold.
    cairo_text_extents_t capitals;
    cairo_text_extents(cr, "H", &capitals);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -anchorX * extents.x_advance, (1.0 - anchorY) * -capitals.y_bearing);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

void DrawTextWithin(cairo_t* cr, const std::string& text, double x, double y, double size,
                    double maxWidth, double anchorX, double anchorY, bool bold) {
    cairo_save(cr);
    SelectFont(cr, size, bold);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_restore(cr);
    if (extents.x_advance > maxWidth) size *= maxWidth / extents.x_advance;
    DrawText(cr, text, x, y, size, anchorX, anchorY, 0.0, bold);
}

void DrawAxes(cairo_t* cr, const PlotArea& area, const std::string& xTitle,
              const std::string& yTitle) {
    const std::vector<double> xTicks = NiceTicks(area.xLower, area.xUpper, 6);
    const std::vector<double> yTicks = NiceTicks(area.yLower, area.yUpper, 6);
    const double bottom = area.top + area.height, right = area.left + area.width;

    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 0.12);
    for (double x : xTicks) {
        cairo_move_to(cr, std::round(area.X(x)) + 0.5, area.top);
        cairo_line_to(cr, std::round(area.X(x)) + 0.5, bottom);
    }
    for (double y : yTicks) {
        cairo_move_to(cr, area.left, std::round(area.Y(y)) + 0.5);
        cairo_line_to(cr, right, std::round(area.Y(y)) + 0.5);
    }
    cairo_stroke(cr);

    cairo_set_source_rgb(cr, 0.0, 0.0, 0.0);
    cairo_rectangle(cr, area.left + 0.5, area.top + 0.5, area.width, area.height);
    for (double x : xTicks) {
        cairo_move_to(cr, std::round(area.X(x)) + 0.5, bottom);
        cairo_line_to(cr, std::round(area.X(x)) + 0.5, bottom + TickLength);
    }
    for (double y : yTicks) {
        cairo_move_to(cr, area.left, std::round(area.Y(y)) + 0.5);
        cairo_line_to(cr, area.left - TickLength, std::round(area.Y(y)) + 0.5);
    }
    cairo_stroke(cr);

    double widestLabel = 0.0;
    for (double x : xTicks)
        DrawText(cr, TickLabel(x, xTicks), area.X(x), bottom + TickLength + 4, TickFontSize, 0.5, 0.0);
    for (double y : yTicks) {
        const std::string label = TickLabel(y, yTicks);
        DrawText(cr, label, area.left - TickLength - 4, area.Y(y), TickFontSize, 1.0, 0.5);
        widestLabel = std::max(widestLabel, 0.62 * TickFontSize * label.size());
    }
    DrawText(cr, xTitle, area.left + area.width / 2, bottom + TickLength + 30, TitleFontSize, 0.5,
             0.0);
    DrawText(cr, yTitle, area.left - TickLength - 14 - widestLabel, area.top + area.height / 2,
             TitleFontSize, 0.5, 1.0, -Pi / 2);
    cairo_restore(cr);
}

void DrawLogDensity(cairo_t* cr, double left, double top, double width, double height,
                    const std::vector<double>& values, int columns, int rows, double peak,
                    double decades) {
    // Cells as pixels of a small image, scaled up without smoothing.
    cairo_surface_t* cells = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    unsigned char* pixels = cairo_image_surface_get_data(cells);
    const int stride = cairo_image_surface_get_stride(cells);
    cairo_surface_flush(cells);
    for (int row = 0; row < rows; ++row) {
        auto* line = reinterpret_cast<std::uint32_t*>(pixels + stride * (rows - 1 - row));
        for (int column = 0; column < columns; ++column) {
            const double value = values[static_cast<std::size_t>(row) * columns + column];
            Rgb colour{1.0, 1.0, 1.0};
            if (value > 0.0 && peak > 0.0)
                colour = ColourScale(1.0 + std::log10(value / peak) / decades);
            line[column] = (std::uint32_t(colour.r * 255) << 16) |
                           (std::uint32_t(colour.g * 255) << 8) | std::uint32_t(colour.b * 255);
        }
    }
    cairo_surface_mark_dirty(cells);
    cairo_save(cr);
    cairo_rectangle(cr, left, top, width, height);
    cairo_clip(cr);
    cairo_translate(cr, left, top);
    cairo_scale(cr, width / columns, height / rows);
    cairo_set_source_surface(cr, cells, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(cells);
}

void DrawLogColourKey(cairo_t* cr, double left, double top, double height, int decades,
                      const std::string& title) {
    constexpr double KeyWidth = 18.0;
    cairo_save(cr);
    for (int i = 0; i < 200; ++i) {
        const Rgb colour = ColourScale((i + 0.5) / 200.0);
        cairo_set_source_rgb(cr, colour.r, colour.g, colour.b);
        cairo_rectangle(cr, left, top + height * (1.0 - (i + 1) / 200.0), KeyWidth,
                        height / 200.0 + 0.5);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, left + 0.5, top + 0.5, KeyWidth, height);
    cairo_stroke(cr);
    double widest = 0.0;
    for (int decade = 0; decade <= decades; ++decade) {
        const double y = top + height * (1.0 - double(decade) / decades);
        cairo_move_to(cr, left + KeyWidth, std::round(y) + 0.5);
        cairo_line_to(cr, left + KeyWidth + 5, std::round(y) + 0.5);
        cairo_stroke(cr);
        char label[32];
        std::snprintf(label, sizeof label, "%g", std::pow(10.0, decade - decades));
        DrawText(cr, label, left + KeyWidth + 8, y, TickFontSize, 0.0, 0.5);
        widest = std::max(widest, 0.62 * TickFontSize * std::string(label).size());
    }
    DrawText(cr, title, left + KeyWidth + 20 + widest, top + height / 2, TitleFontSize, 0.5, 0.0,
             -Pi / 2);
    cairo_restore(cr);
}

Canvas MakeCanvas(int width, int height) {
    Canvas canvas;
    canvas.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    canvas.cr = cairo_create(canvas.surface);
    cairo_set_source_rgb(canvas.cr, 1, 1, 1);
    cairo_paint(canvas.cr);
    cairo_set_source_rgb(canvas.cr, 0, 0, 0);
    return canvas;
}

bool WriteCanvas(Canvas canvas, const std::string& path, std::string& error) {
    cairo_destroy(canvas.cr);
    const cairo_status_t status = cairo_surface_write_to_png(canvas.surface, path.c_str());
    cairo_surface_destroy(canvas.surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = path + ": cannot write the picture (" + cairo_status_to_string(status) + ")";
        return false;
    }
    return true;
}

}  // namespace tabscatter::cli
