// The commands of artc. The compilers run in the build; the drawing commands are run by hand
// to produce a first version of an editable source, which is then kept and touched up.
#pragma once

#include <string>

namespace artc {

void compileLogo(const std::string& imagePath, const std::string& palettePath, const std::string& outPath);
void compileSprite(const std::string& imagePath, const std::string& palettePath, const std::string& outPath);
void compilePath(const std::string& pathPath, const std::string& outPath);
void compileScroll(const std::string& textPath, const std::string& outPath);

void drawLogo(const std::string& imagePath, const std::string& palettePath);
void drawSprite(const std::string& imagePath, const std::string& palettePath);
// A picture of the screen's artwork: logo, path and the sprite chain at one frame, scaled up.
void preview(const std::string& assetsDir, const std::string& pngPath, int frame, int scale);

}   // namespace artc
