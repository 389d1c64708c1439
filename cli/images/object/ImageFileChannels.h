// Which of an image file's channels are red, green, blue and alpha: chosen
// by their names, never by their order, since files put colour after depth,
// name layers ("diffuse.R") and readers report alpha where no channel is.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>
#include <vector>

namespace ornavel::cli {

// The channels to read: the file's channels first .. first + count - 1,
// and in that range the index of each colour. Grey has red, green and blue
// on its one channel; alpha is -1 when the file has none (full alpha).
struct ChannelChoice {
    int first = 0;
    int count = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = -1;
    bool grey = false;
};

// Channels R, G, B (or Y for grey) and A, case aside, also spelled red,
// green, blue, alpha; layer empty picks the names without a layer, else
// "layer.R" and so on. InputError, naming the file and the channels it has,
// when there is no usable colour.
ChannelChoice ChooseChannels(
    const OIIO::ImageSpec& header, const std::string& layer, const std::string& path);

// Adds to layers, in the order of the file's channels and once each, the
// layers that --layer can name: those of the channels named as a colour
// ("diffuse" of "diffuse.R").
void AddColourLayers(const OIIO::ImageSpec& header, std::vector<std::string>& layers);

// The names of the chosen channels, e.g. "diffuse.R, diffuse.G, diffuse.B".
std::string ChosenChannelNames(const OIIO::ImageSpec& header, const ChannelChoice& choice);

} // namespace ornavel::cli
