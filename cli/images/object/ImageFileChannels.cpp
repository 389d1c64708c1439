/*
 * Turns an image header's channel names into the choice of which channels to read as colour and
 * alpha. Each name is split into a layer and a base, the base is matched to a role without regard
 * to case, and the first channel found for a role is kept. ChooseChannels returns indices relative
 * to the first channel of its range, so ChosenChannelNames needs the same header to turn them back
 * into names. A header without usable colour ends in an InputError that lists its channels and any
 * layers.
 */
#include "ImageFileChannels.h"

#include "CliError.h"
#include "TextHelpers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace ornavel::cli {

namespace {
    // The values index both kRoleNames and the found array in ChooseChannels, so a new role goes
    // before kRoles, which is the count, and needs its row of names at the same position.
    enum Role { kRed, kGreen, kBlue, kAlpha, kGrey, kRoles };

    // The names each role goes by, lower case.
    constexpr std::array<std::array<const char*, 2>, kRoles> kRoleNames { {
        { "r", "red" },
        { "g", "green" },
        { "b", "blue" },
        { "a", "alpha" },
        { "y", "luminance" },
    } };

    std::string Lower(std::string text)
    {
        // tolower is undefined for negative values other than EOF, so bytes above 127 in a name
        // must arrive as unsigned char.
        std::transform(text.begin(), text.end(), text.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    }

    int RoleOf(const std::string& base)
    {
        const std::string lower = Lower(base);
        for (int role = 0; role < kRoles; ++role)
            for (const char* name : kRoleNames[size_t(role)])
                if (lower == name)
                    return role;
        return -1;
    }

    // A channel name split at its last dot: layer and base.
    std::pair<std::string, std::string> SplitName(const std::string& name)
    {
        // A layer name may itself hold dots: "diffuse.left.R" gives layer "diffuse.left" and base
        // "R".
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos)
            return { "", name };
        return { name.substr(0, dot), name.substr(dot + 1) };
    }

    // The names of the channels, as many as there are channels: a reader
    // that names fewer or more is not believed, and its channels get the
    // names their count usually means.
    std::vector<std::string> ChannelNames(const OIIO::ImageSpec& header)
    {
        const int count = header.nchannels;
        if (int(header.channelnames.size()) == count)
            return header.channelnames;
        static const std::vector<std::vector<std::string>> usual { {}, { "Y" }, { "Y", "A" },
            { "R", "G", "B" }, { "R", "G", "B", "A" } };
        // Five channels whose names are not believed become R, G, B, A and channel4; the last
        // matches no role, so it is not picked.
        std::vector<std::string> names = usual[size_t(std::min(count, 4))];
        for (int c = int(names.size()); c < count; ++c)
            names.push_back("channel" + std::to_string(c));
        return names;
    }

    std::string Listed(const std::vector<std::string>& names)
    {
        std::string list;
        for (const std::string& name : names)
            list += (list.empty() ? "" : ", ") + name;
        return list.empty() ? std::string("none") : list;
    }

    // The layers of the channels that have a colour role.
    std::set<std::string> LayersOf(const std::vector<std::string>& names)
    {
        std::set<std::string> layers;
        for (const std::string& name : names)
            if (const auto [nameLayer, base] = SplitName(name); !nameLayer.empty() && RoleOf(base) >= 0)
                layers.insert(nameLayer);
        return layers;
    }

    [[noreturn]] void NoColour(const std::string& path, const std::string& layer,
        const std::vector<std::string>& names, const std::string& what)
    {
        // The layers come from all the channels, not just the requested layer, so a mistyped layer
        // name still gets the list of those that can be picked.
        const std::set<std::string> layers = LayersOf(names);
        std::string hint;
        if (!layers.empty()) {
            std::string list;
            for (const std::string& found : layers)
                list += (list.empty() ? "" : ", ") + found;
            hint = "; its layers: " + list + " (pick one with --layer NAME)";
        }
        const std::string where = layer.empty() ? std::string() : " in layer \"" + layer + "\"";
        throw InputError("cannot read the input image \"" + path + "\": " + what + where
            + " (its channels: " + OneLine(Listed(names)) + ")" + hint);
    }
} // namespace

ChannelChoice ChooseChannels(const OIIO::ImageSpec& header, const std::string& layer, const std::string& path)
{
    const std::vector<std::string> names = ChannelNames(header);
    std::array<int, kRoles> found;
    found.fill(-1);
    for (int c = 0; c < int(names.size()); ++c) {
        const auto [nameLayer, base] = SplitName(names[size_t(c)]);
        const int role = RoleOf(base);
        // The layer must match exactly, case included, though roles ignore case. When two channels
        // share a role, such as R and red, the first one stays.
        if (nameLayer == layer && role >= 0 && found[size_t(role)] < 0)
            found[size_t(role)] = c;
    }
    // A reader's alpha index is used only when no channel is named alpha,
    // and only when it names a channel that is not colour and belongs to no
    // layer (a reader may report another layer's "diffuse.A" as the alpha).
    if (found[kAlpha] < 0 && layer.empty() && header.alpha_channel >= 0
        && header.alpha_channel < header.nchannels
        && SplitName(names[size_t(header.alpha_channel)]).first.empty()
        && std::find(found.begin(), found.end(), header.alpha_channel) == found.end())
        found[kAlpha] = header.alpha_channel;

    // Grey counts only when the colour set is incomplete: R, G, B and Y reads as colour, while R
    // and Y without the others reads as grey from Y.
    const bool colour = found[kRed] >= 0 && found[kGreen] >= 0 && found[kBlue] >= 0;
    const bool grey = !colour && found[kGrey] >= 0;
    if (!colour && !grey) {
        const int some = int(found[kRed] >= 0) + int(found[kGreen] >= 0) + int(found[kBlue] >= 0);
        NoColour(path, layer, names,
            some > 0 ? "it has only some of the red, green and blue channels"
                     : "it has no red, green and blue channels and no grey (Y) channel");
    }
    std::vector<int> used = colour ? std::vector<int> { found[kRed], found[kGreen], found[kBlue] }
                                   : std::vector<int> { found[kGrey] };
    if (found[kAlpha] >= 0)
        used.push_back(found[kAlpha]);
    ChannelChoice choice;
    // The range runs from the lowest to the highest used channel, with any unused ones between
    // them. For Z, B, G, R the used channels are 3, 2 and 1, so first is 1, count is 3, and red,
    // green and blue become 2, 1 and 0.
    choice.first = *std::min_element(used.begin(), used.end());
    choice.count = *std::max_element(used.begin(), used.end()) + 1 - choice.first;
    choice.grey = grey;
    choice.red = (colour ? found[kRed] : found[kGrey]) - choice.first;
    choice.green = (colour ? found[kGreen] : found[kGrey]) - choice.first;
    choice.blue = (colour ? found[kBlue] : found[kGrey]) - choice.first;
    choice.alpha = found[kAlpha] >= 0 ? found[kAlpha] - choice.first : -1;
    return choice;
}

void AddColourLayers(const OIIO::ImageSpec& header, std::vector<std::string>& layers)
{
    for (const std::string& layer : LayersOf(ChannelNames(header)))
        if (std::find(layers.begin(), layers.end(), layer) == layers.end())
            layers.push_back(layer);
}

std::string ChosenChannelNames(const OIIO::ImageSpec& header, const ChannelChoice& choice)
{
    const std::vector<std::string> names = ChannelNames(header);
    std::vector<std::string> chosen { names[size_t(choice.first + choice.red)] };
    if (!choice.grey) {
        chosen.push_back(names[size_t(choice.first + choice.green)]);
        chosen.push_back(names[size_t(choice.first + choice.blue)]);
    }
    if (choice.alpha >= 0)
        chosen.push_back(names[size_t(choice.first + choice.alpha)]);
    return Listed(chosen);
}

} // namespace ornavel::cli
