// artc draw-logo: the first cut of the logo, written as the editable picture and palette.
//
// Seven slanted block letters with chamfered corners spell the show's name. Each letter face
// carries a chrome gradient (a blue sky over a golden ground, split at the horizon), a two-pixel
// bevel lit from the upper left, and a violet extrusion that falls away to the lower right.
// A shaded tube runs under the letters and bends down at both sides, framing the title;
// a few glints sit on the letters' corners.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Commands.hpp"
#include "Layout.hpp"
#include "Picture.hpp"

namespace artc {

namespace {

constexpr int width = 320;
constexpr int height = 75;

struct Point {
    double x;
    double y;
};
using Ring = std::vector<Point>;

// A letter on a 36 x 36 design square: filled rings, minus its counters.
struct Letter {
    std::vector<Ring> bodies;
    std::vector<Ring> holes;
};

const Letter letterR{{{{0, 0}, {30, 0}, {36, 6}, {36, 16}, {30, 22}, {10, 22}, {10, 36}, {0, 36}},
                      {{17, 22}, {28, 22}, {36, 31}, {36, 36}, {26, 36}, {17, 27}}},
                     {{{10, 8}, {26, 8}, {26, 14}, {10, 14}}}};
const Letter letterE{{{{6, 0},
                       {36, 0},
                       {36, 8},
                       {10, 8},
                       {10, 14},
                       {30, 14},
                       {30, 22},
                       {10, 22},
                       {10, 28},
                       {36, 28},
                       {36, 36},
                       {6, 36},
                       {0, 30},
                       {0, 6}}},
                     {}};
const Letter letterT{{{{0, 0}, {36, 0}, {36, 8}, {23, 8}, {23, 36}, {13, 36}, {13, 8}, {0, 8}}}, {}};
const Letter letterA{{{{8, 0}, {28, 0}, {36, 8}, {36, 36}, {26, 36}, {26, 26}, {10, 26}, {10, 36}, {0, 36}, {0, 8}}},
                     {{{12, 8}, {24, 8}, {26, 10}, {26, 18}, {10, 18}, {10, 10}}}};
const Letter letterC{{{{6, 0},
                       {30, 0},
                       {36, 6},
                       {36, 12},
                       {26, 12},
                       {26, 8},
                       {10, 8},
                       {10, 28},
                       {26, 28},
                       {26, 24},
                       {36, 24},
                       {36, 30},
                       {30, 36},
                       {6, 36},
                       {0, 30},
                       {0, 6}}},
                     {}};

constexpr double letterSize = 36;
constexpr double letterAdvance = 42;
constexpr double slant = 0.2;   // columns leaned right per row upwards
constexpr int letterTop = 3;
constexpr int extrusionDepth = 5;

// A colour of a band of count colours from first, at t in 0..1. Rows well inside a step of
// the band are solid; where the band steps to the next colour, a checkerboard of the two
// softens the seam.
int ditheredBand(int first, int count, double t, int x, int y) {
    const double at = std::clamp(t, 0.0, 1.0) * (count - 1);
    const int below = std::min(count - 1, int(at));
    const double fraction = at - below;
    int step = fraction < 0.5 ? 0 : 1;
    if (fraction > 0.3 && fraction < 0.7) step = (x + y) & 1;
    return first + std::min(count - 1, below + step);
}

bool insideRing(const Ring& ring, Point p) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point a = ring[i];
        const Point b = ring[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

bool insideLetter(const Letter& letter, Point p) {
    const auto in = [p](const Ring& r) { return insideRing(r, p); };
    return std::any_of(letter.bodies.begin(), letter.bodies.end(), in) &&
           std::none_of(letter.holes.begin(), letter.holes.end(), in);
}

// Colours by their number in the logo's 32 (pixel value 80 + number, palette entry 16 + number).
enum Colour : int {
    outline = 0,
    extrusionFirst = 1,   // 4: side, side deep, underside, underside deep
    skyFirst = 5,         // 6, top of the letter down to the horizon
    groundFirst = 11,     // 6, horizon down to the foot
    skyLight = 17,        // 2 each: the edge pixel, then the one inside it
    groundLight = 19,
    skyShade = 21,
    groundShade = 23,
    tubeFirst = 25,   // 5, darkest first
    glintArm = 30,
    glintCore = 31,
};

const std::array<std::pair<Rgb6, const char*>, 32> colours{{
    {{2, 1, 10}, "outline"},
    {{30, 14, 42}, "extrusion, side"},
    {{22, 9, 34}, "extrusion, side, deep"},
    {{15, 5, 26}, "extrusion, underside"},
    {{9, 3, 18}, "extrusion, underside, deep"},
    {{8, 10, 30}, "sky, top"},
    {{13, 18, 40}, "sky"},
    {{20, 28, 48}, "sky"},
    {{29, 38, 54}, "sky"},
    {{39, 48, 59}, "sky"},
    {{50, 57, 63}, "sky, horizon"},
    {{24, 10, 4}, "ground, horizon"},
    {{36, 17, 5}, "ground"},
    {{46, 26, 8}, "ground"},
    {{53, 36, 12}, "ground"},
    {{59, 46, 20}, "ground"},
    {{62, 55, 34}, "ground, foot"},
    {{58, 62, 63}, "sky bevel light, edge"},
    {{44, 52, 62}, "sky bevel light"},
    {{63, 62, 48}, "ground bevel light, edge"},
    {{63, 52, 30}, "ground bevel light"},
    {{4, 4, 18}, "sky bevel shade, edge"},
    {{8, 10, 26}, "sky bevel shade"},
    {{16, 6, 3}, "ground bevel shade, edge"},
    {{28, 12, 4}, "ground bevel shade"},
    {{6, 6, 20}, "tube, dark"},
    {{16, 16, 34}, "tube"},
    {{30, 32, 50}, "tube"},
    {{45, 49, 61}, "tube"},
    {{62, 63, 63}, "tube, light"},
    {{44, 58, 63}, "glint arm"},
    {{63, 63, 63}, "glint core"},
}};

// The tube's centre line: along row 48 under the letters, then round a corner and down each side.
constexpr double tubeRow = 48.5;
constexpr double tubeLeft = 23.5;
constexpr double tubeRight = 319 - 23.5 + 1;
constexpr double tubeBottom = 62;
constexpr double ballRow = 65;
constexpr double ballRadius = 5.6;
constexpr double tubeRadius = 3.6;
constexpr double cornerRadius = 9;

double segmentDistance(Point p, Point a, Point b, Point& nearest) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
    t = std::clamp(t, 0.0, 1.0);
    nearest = {a.x + t * dx, a.y + t * dy};
    return std::hypot(p.x - nearest.x, p.y - nearest.y);
}

// Distance from the tube's centre line and the direction to it.
double tubeDistance(Point p, Point& away) {
    double best = 1e9;
    Point nearest{};
    const auto consider = [&](double d, Point n) {
        if (d < best) {
            best = d;
            nearest = n;
        }
    };
    Point n{};
    consider(segmentDistance(p, {tubeLeft + cornerRadius, tubeRow}, {tubeRight - cornerRadius, tubeRow}, n), n);
    consider(segmentDistance(p, {tubeLeft, tubeRow + cornerRadius}, {tubeLeft, tubeBottom}, n), n);
    consider(segmentDistance(p, {tubeRight, tubeRow + cornerRadius}, {tubeRight, tubeBottom}, n), n);
    // The corners are quarter circles, each reached only from its own outer quadrant.
    for (const double cx : {tubeLeft + cornerRadius, tubeRight - cornerRadius}) {
        const Point c{cx, tubeRow + cornerRadius};
        const double dx = p.x - c.x;
        const double dy = p.y - c.y;
        const double r = std::hypot(dx, dy);
        if (dy > 0 || (cx < width / 2 ? dx > 0 : dx < 0) || r == 0) continue;
        consider(std::abs(r - cornerRadius), {c.x + cornerRadius * dx / r, c.y + cornerRadius * dy / r});
    }
    away = {p.x - nearest.x, p.y - nearest.y};
    return best;
}

// The picture being drawn: pixel values, and which pixels any stage has drawn so far.
struct Canvas {
    IndexedImage image;
    std::vector<bool> drawn;

    Canvas() : drawn(width * height, false) {
        image.width = width;
        image.height = height;
        image.pixels.assign(width * height, 0);
    }
    void put(int x, int y, int colour) {
        image.pixels[std::size_t(y * width + x)] = std::uint8_t(logoValueFirst + colour);
        drawn[std::size_t(y * width + x)] = true;
    }
};

// Each letter face pixel's row within its letter, -1 off the letters.
std::vector<int> letterFaces() {
    const std::array<const Letter*, 7> name{&letterR, &letterE, &letterT, &letterR, &letterA, &letterC, &letterE};
    const double spanWidth = letterAdvance * (name.size() - 1) + letterSize + slant * letterSize + extrusionDepth;
    const double firstLeft = std::floor((width - spanWidth) / 2);
    std::vector<int> face(width * height, -1);
    for (int y = 0; y < height; ++y) {
        const double dy = y + 0.5 - letterTop;
        if (dy < 0 || dy > letterSize) continue;
        for (int x = 0; x < width; ++x) {
            for (std::size_t i = 0; i < name.size(); ++i) {
                const double dx = x + 0.5 - firstLeft - letterAdvance * double(i) - slant * (letterSize - dy);
                if (insideLetter(*name[i], {dx, dy})) face[std::size_t(y * width + x)] = y - letterTop;
            }
        }
    }
    return face;
}

void drawLetters(Canvas& canvas) {
    const std::vector<int> face = letterFaces();
    const auto isFace = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && face[std::size_t(y * width + x)] >= 0;
    };
    constexpr int horizonRow = 20;   // sky above, ground from here down
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (isFace(x, y)) {
                const int row = face[std::size_t(y * width + x)];
                const bool ground = row >= horizonRow;
                // The bevel: the two pixels inside an upper-left edge are lit, inside a lower-right one shaded.
                int lit = 0;
                int shaded = 0;
                for (int k = 2; k >= 1; --k) {
                    if (!isFace(x - k, y) || !isFace(x, y - k) || !isFace(x - k, y - k)) lit = k;
                    if (!isFace(x + k, y) || !isFace(x, y + k) || !isFace(x + k, y + k)) shaded = k;
                }
                const int light = ground ? groundLight : skyLight;
                const int shade = ground ? groundShade : skyShade;
                int colour = 0;
                if (lit == 1) {
                    colour = light;
                } else if (shaded == 1) {
                    colour = shade;
                } else if (lit == 2) {
                    colour = light + 1;
                } else if (shaded == 2) {
                    colour = shade + 1;
                } else {
                    // A streak of reflected light crosses the chrome on a slant, as off a window.
                    const int across = (x + y) % 84;
                    const double shine = across >= 40 && across < 46 ? 0.35 : across >= 38 && across < 48 ? 0.18 : 0;
                    colour = ground ? ditheredBand(groundFirst, 6,
                                                   (row - horizonRow) / (letterSize - 1 - horizonRow) + shine, x, y)
                                    : ditheredBand(skyFirst, 6, row / double(horizonRow - 1) + shine, x, y);
                }
                canvas.put(x, y, colour);
                continue;
            }
            // The extrusion has two sides: the one swept by the letters' right edges catches a
            // little light, the underside swept by their bottom edges stays dark.
            for (int k = 1; k <= extrusionDepth; ++k) {
                const int fx = x - k;
                const int fy = y - k;
                if (!isFace(fx, fy)) continue;
                const bool underside = !isFace(fx, fy + 1) && isFace(fx + 1, fy);
                const bool far = k > extrusionDepth / 2;
                canvas.put(x, y, extrusionFirst + (underside ? 2 : 0) + (far ? 1 : 0));
                break;
            }
        }
    }
}

// One dark pixel round everything drawn so far keeps the picture apart from the stars behind.
void drawOutline(Canvas& canvas) {
    const std::vector<bool> solid = canvas.drawn;
    const auto isSolid = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height && solid[std::size_t(y * width + x)];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (isSolid(x, y)) continue;
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) touches = touches || isSolid(x + dx, y + dy);
            }
            if (touches) canvas.put(x, y, outline);
        }
    }
}

// The tube, lit from the upper left like the letters, ending in a ball at the foot of each side.
void drawTube(Canvas& canvas) {
    const double lightX = -0.45;
    const double lightY = -0.65;
    const double lightZ = std::sqrt(1 - lightX * lightX - lightY * lightY);
    const auto shadeRound = [&](double nx, double ny) {
        const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        const double light = std::max(0.0, nx * lightX + ny * lightY + nz * lightZ);
        const double gloss = std::pow(std::max(0.0, 2 * light * nz - lightZ), 10);
        const double level = std::clamp(0.05 + 0.75 * light + 0.6 * gloss, 0.0, 0.999);
        return tubeFirst + int(level * 5);
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Point away{};
            const double d = tubeDistance({x + 0.5, y + 0.5}, away);
            if (d > tubeRadius + 0.5) continue;
            canvas.put(x, y,
                       d > tubeRadius - 0.5 ? int(outline) : shadeRound(away.x / tubeRadius, away.y / tubeRadius));
        }
    }
    for (const double cx : {tubeLeft, tubeRight}) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double dx = x + 0.5 - cx;
                const double dy = y + 0.5 - ballRow;
                const double d = std::hypot(dx, dy);
                if (d > ballRadius + 0.5) continue;
                canvas.put(x, y, d > ballRadius - 0.5 ? int(outline) : shadeRound(dx / ballRadius, dy / ballRadius));
            }
        }
    }
}

// Glints on a few upper-left corners: a bright core with arms that thin out.
void drawGlints(Canvas& canvas) {
    constexpr std::array<std::pair<int, int>, 4> glints{{{22, 5}, {108, 4}, {194, 5}, {268, 16}}};
    for (const auto& [gx, gy] : glints) {
        canvas.put(gx, gy, glintCore);
        for (int k = 1; k <= 4; ++k) {
            const int colour = k == 1 ? glintCore : glintArm;
            canvas.put(gx - k, gy, colour);
            canvas.put(gx + k, gy, colour);
            if (k <= 3) {
                canvas.put(gx, gy - k, colour);
                canvas.put(gx, gy + k, colour);
            }
        }
        for (const int dx : {-1, 1}) {
            for (const int dy : {-1, 1}) canvas.put(gx + dx, gy + dy, glintArm);
        }
    }
}

}   // namespace

void drawLogo(const std::string& imagePath, const std::string& palettePath) {
    Canvas canvas;
    drawLetters(canvas);
    drawOutline(canvas);
    drawTube(canvas);
    drawGlints(canvas);
    // The frame must leave the text's cells open.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (emptyMiddle.contains(x, y) || titleCells.contains(x, y) || firstMenuCells.contains(x, y)) {
                canvas.image.pixels[std::size_t(y * width + x)] = 0;
            }
        }
    }

    Palette palette;
    palette.colours.assign(48, Rgb6{});
    palette.names.assign(48, "");
    for (std::size_t i = 0; i < colours.size(); ++i) {
        palette.colours[16 + i] = colours[i].first;
        palette.names[16 + i] = colours[i].second;
    }
    writePalette(palettePath, palette,
                 "# The logo's colours, DAC 64..111. Entries 16..47 colour the logo's pixel values 80..111;\n"
                 "# entries 0..15 colour no pixel and stay black.\n");
    writeImage(imagePath, canvas.image, logoValueFirst, "0123456789ABCDEFGHIJKLMNOPQRSTUV",
               "# The logo, 320 x 75. '.' is empty (stars show through); symbol k is pixel value 80 + k,\n"
               "# coloured by entry 16 + k of palette.txt. Rows 51..71 must stay empty in columns 31..292,\n"
               "# where the title and the menu sit.\n");
}

}   // namespace artc
