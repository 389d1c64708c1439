/*
 * Evaluates keyframed numbers and points at any frame, holding the end values outside the keyed
 * range. Construction checks and sorts the keys, and the lookups rely on that order without
 * checking again. A point is split into two independent number tracks, one per coordinate, which
 * are joined again on reading.
 */
#include "minihost/MiniHost.h"

#include <algorithm>
#include <cmath>

namespace minihost {

Animated::Animated(double constant)
    : keys_ { Keyframe { 0.0, constant } }
{
}

Animated::Animated(std::vector<Keyframe> keys)
    : keys_(std::move(keys))
{
    // The lookups read front() unconditionally, so an empty list has to stop here.
    if (keys_.empty())
        throw InputError("an animated value needs at least one keyframe");
    // Must precede the sort: a NaN frame would break the ordering that stable_sort and upper_bound
    // require.
    for (const Keyframe& key : keys_)
        if (!std::isfinite(key.frame))
            throw InputError("a keyframe's frame must be a finite number");
    std::stable_sort(
        keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
    // Equal frames are adjacent once sorted; refusing them keeps the divisor in At from being
    // zero.
    for (size_t i = 1; i < keys_.size(); ++i)
        if (keys_[i].frame == keys_[i - 1].frame)
            throw InputError("two keyframes at frame " + std::to_string(keys_[i].frame));
}

namespace {

    // The first keyframe after frame; keys is sorted and not empty.
    std::vector<Keyframe>::const_iterator After(const std::vector<Keyframe>& keys, double frame)
    {
        return std::upper_bound(
            keys.begin(), keys.end(), frame, [](double f, const Keyframe& key) { return f < key.frame; });
    }

} // namespace

double Animated::At(double frame) const
{
    const auto after = After(keys_, frame);
    if (after == keys_.begin())
        return keys_.front().value;
    const Keyframe& a = *(after - 1);
    if (after == keys_.end() || a.frame == frame)
        return a.value;
    const Keyframe& b = *after;
    // With values 10 at frame 0 and 20 at frame 4, frame 1 gives 10 + 10 * (1 / 4) = 12.5.
    return a.value + (b.value - a.value) * ((frame - a.frame) / (b.frame - a.frame));
}

// Steps instead of blending: the latest key at or before frame decides, so those same keys give 10
// at frame 1.
double Animated::HeldAt(double frame) const
{
    const auto after = After(keys_, frame);
    return after == keys_.begin() ? keys_.front().value : (after - 1)->value;
}

namespace {

    // One coordinate of point keyframes as keyframes of its own.
    Animated Coordinate(const std::vector<PointKeyframe>& keys, double PointKeyframe::*coordinate)
    {
        std::vector<Keyframe> values;
        for (const PointKeyframe& key : keys)
            values.push_back(Keyframe { key.frame, key.*coordinate });
        return Animated(std::move(values));
    }

} // namespace

AnimatedPoint::AnimatedPoint(Point constant)
    : x_(constant.x)
    , y_(constant.y)
{
}

AnimatedPoint::AnimatedPoint(std::vector<PointKeyframe> keys)
    : x_(Coordinate(keys, &PointKeyframe::x))
    , y_(Coordinate(keys, &PointKeyframe::y))
{
}

Point AnimatedPoint::At(double frame) const { return Point { x_.At(frame), y_.At(frame) }; }

std::vector<PointKeyframe> AnimatedPoint::keys() const
{
    std::vector<PointKeyframe> keys;
    // Both tracks were built from the same frames and sorted alike, so index i is the same
    // keyframe in each.
    for (size_t i = 0; i < x_.keys().size(); ++i)
        keys.push_back(PointKeyframe { x_.keys()[i].frame, x_.keys()[i].value, y_.keys()[i].value });
    return keys;
}

} // namespace minihost
