// The built filter as a frei0r host loads it: opened with dlopen and called
// only through its exports. Each rendered frame must equal what the
// stand-in host makes of the same input with the same settings.
#include "frei0r/Frei0rApi.h"
#include "mapping/TruncateToInt32.h"
#include "minihost/MiniHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The filter's exports as function pointers. decltype takes each signature from the frei0r header
// without using the function itself, so the test program need not link against the filter. A
// pointer stays null until Resolve fills it.
struct Frei0rFilter {
    void* library = nullptr;
    decltype(&f0r_init) init = nullptr;
    decltype(&f0r_deinit) deinit = nullptr;
    decltype(&f0r_get_plugin_info) getPluginInfo = nullptr;
    decltype(&f0r_get_param_info) getParamInfo = nullptr;
    decltype(&f0r_construct) construct = nullptr;
    decltype(&f0r_destruct) destruct = nullptr;
    decltype(&f0r_set_param_value) setParam = nullptr;
    decltype(&f0r_get_param_value) getParam = nullptr;
    decltype(&f0r_update) update = nullptr;
    decltype(&f0r_update2) update2 = nullptr;
};

// Looks up one export and deduces the pointer type from the member it fills. The result comes back
// through the reference because ASSERT_NE can only be used in a function that returns void.
template <typename Function> void Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    ASSERT_NE(function, nullptr) << name;
}

// The values one frame is rendered with, as frei0r values.
struct Values {
    // The defaults describe one picture in both forms: the centre is the middle either way, and
    // the size is 20 per cent, as 10^(3 * size) and as 1000 * sizePercent. The order of the
    // members matters, because ExtremesOnTinyFrames fills the struct by position.
    double centerX = 0.5, centerY = 0.5;
    double size = std::log10(20.0) / 3.0;
    double mirroring = 0.625, rotation = 0.0, floating = 0.0;
    double threads = 0.0; // the count itself
    double centerXNumber = 0.5, centerYNumber = 0.5; // Center X, Center Y
    double sizePercent = 0.02; // per cent / 1000
};

class Frei0rFilterTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // RTLD_NOW makes an unresolved function fail here, with a message from dlerror, and not
        // later in the middle of a test. RTLD_LOCAL keeps the filter's symbols from serving
        // libraries loaded after it.
        filter_.library = dlopen(ORNAVEL_FREI0R_FILTER, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(filter_.library, nullptr) << dlerror();
        Resolve(filter_.library, "f0r_init", filter_.init);
        Resolve(filter_.library, "f0r_deinit", filter_.deinit);
        Resolve(filter_.library, "f0r_get_plugin_info", filter_.getPluginInfo);
        Resolve(filter_.library, "f0r_get_param_info", filter_.getParamInfo);
        Resolve(filter_.library, "f0r_construct", filter_.construct);
        Resolve(filter_.library, "f0r_destruct", filter_.destruct);
        Resolve(filter_.library, "f0r_set_param_value", filter_.setParam);
        Resolve(filter_.library, "f0r_get_param_value", filter_.getParam);
        Resolve(filter_.library, "f0r_update", filter_.update);
        Resolve(filter_.library, "f0r_update2", filter_.update2);
        // frei0r's init reports success as 1, and it has to run before instances are constructed.
        ASSERT_EQ(filter_.init(), 1);
        module_ = new minihost::Module(minihost::Module::Load(ORNAVEL_EFFECT_MODULE));
    }

    static void TearDownTestSuite()
    {
        delete module_;
        module_ = nullptr;
        // The handle is null when dlopen failed, and then there is nothing to shut down. Otherwise
        // deinit must come before dlclose, because its code goes away with the library.
        if (filter_.library != nullptr) {
            filter_.deinit();
            dlclose(filter_.library);
        }
    }

    // A frame whose every byte differs from its neighbours, alpha included.
    static std::vector<uint32_t> Pattern(unsigned width, unsigned height)
    {
        std::vector<uint32_t> frame(size_t(width) * height);
        auto* bytes = reinterpret_cast<uint8_t*>(frame.data());
        // Neighbouring bytes of a pixel differ by 37, and the same channel of the next pixel by 4
        // * 37 + 11 = 159, modulo 256. Swapped channels or a shift by one pixel therefore change
        // the frame.
        for (size_t i = 0; i < frame.size() * 4; ++i)
            bytes[i] = static_cast<uint8_t>((i * 37 + i / 4 * 11) & 0xFF);
        return frame;
    }

    // Sets all nine parameters, so an instance used for several frames keeps nothing from the
    // frame before. The indices are the order that DescribesAnRgbaFilterWithNineParameters checks.
    // Index 0 takes a pointer to a position struct and the others a pointer to a double, the
    // boolean included.
    static void Set(f0r_instance_t instance, const Values& values)
    {
        f0r_param_position_t center { values.centerX, values.centerY };
        filter_.setParam(instance, &center, 0);
        double size = values.size, mirroring = values.mirroring, rotation = values.rotation,
               floating = values.floating;
        filter_.setParam(instance, &size, 1);
        filter_.setParam(instance, &mirroring, 2);
        filter_.setParam(instance, &rotation, 3);
        filter_.setParam(instance, &floating, 4);
        double threads = values.threads;
        filter_.setParam(instance, &threads, 5);
        double centerXNumber = values.centerXNumber, centerYNumber = values.centerYNumber,
               sizePercent = values.sizePercent;
        filter_.setParam(instance, &centerXNumber, 6);
        filter_.setParam(instance, &centerYNumber, 7);
        filter_.setParam(instance, &sizePercent, 8);
    }

    // The same frame from the stand-in host, with the mappings the
    // parameters' explanations state, converted as a frei0r frame.
    static std::vector<uint32_t> Expected(
        const std::vector<uint32_t>& in, unsigned width, unsigned height, const Values& values)
    {
        // values.threads is not used anywhere in this function: the thread count may change how
        // fast a frame is made, but not its pixels.
        minihost::HostWorld world(int32_t(width), int32_t(height), minihost::Depth::Bits8);
        const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const uint8_t* p = bytes + 4 * (size_t(y) * width + x);
                // Pixel8 starts with alpha, while a frei0r pixel ends with it, hence p[3] first.
                world.At<Pixel8>(int32_t(x), int32_t(y)) = Pixel8 { p[3], p[0], p[1], p[2] };
            }
        minihost::EffectParams params;
        // Center X and Y, and Linear Size, decide once they leave their defaults.
        const bool numbers = values.centerXNumber != 0.5 || values.centerYNumber != 0.5;
        // One changed fraction is enough to make both count. With 0.125 and 0.5 on a 37 x 23 frame
        // the centre is 4.625, 11.5, whatever the position says.
        params.center = numbers
            ? minihost::Point { values.centerXNumber * width, values.centerYNumber * height }
            : minihost::Point { values.centerX * width, values.centerY * height };
        // A linear value of 0.035 gives 35 per cent, and 0 is raised to 1. At the default 0.02 the
        // logarithmic value decides: 0.2 gives 10^0.6, about 3.98 per cent.
        params.size = values.sizePercent != 0.02 ? std::max(1.0, 1000.0 * values.sizePercent)
                                                 : std::pow(10.0, 3.0 * values.size);
        // Rounds to the nearest of nine choices counted from 1: 0.625 * 8 + 0.5 = 5.5, cut to 5,
        // gives choice 6; 0 gives 1 and 1 gives 9.
        params.mirroring = 1 + ornavel::TruncateToInt32(values.mirroring * 8 + 0.5);
        // The value is in turns and is not wrapped: -2.375 becomes -855 degrees.
        params.rotation = 360.0 * values.rotation;
        params.floating = values.floating >= 0.5 ? 1.0 : 0.0;
        minihost::Host host(*module_);
        const minihost::HostWorld result = host.Render(world, 0, minihost::RenderSettings {}, params);
        std::vector<uint32_t> out(in.size());
        auto* target = reinterpret_cast<uint8_t*>(out.data());
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                const Pixel8 p = result.At<Pixel8>(int32_t(x), int32_t(y));
                uint8_t* q = target + 4 * (size_t(y) * width + x);
                q[0] = p.red, q[1] = p.green, q[2] = p.blue, q[3] = p.alpha;
            }
        return out;
    }

    // Runs one frame through a fresh instance: construct, set, update, destruct. The instance can
    // go before the comparison because the output lies in the caller's own vector.
    static void ExpectSameAsHost(unsigned width, unsigned height, const Values& values)
    {
        f0r_instance_t instance = filter_.construct(width, height);
        ASSERT_NE(instance, nullptr);
        Set(instance, values);
        const std::vector<uint32_t> in = Pattern(width, height);
        // Prefilled so that pixels the filter never writes do not pass for rendered ones.
        std::vector<uint32_t> out(in.size(), 0xDEADBEEF);
        filter_.update(instance, 0.0, in.data(), out.data());
        filter_.destruct(instance);
        EXPECT_EQ(out, Expected(in, width, height, values)) << width << " x " << height;
    }

    // Static because the suite's setup runs before there is a fixture object. The tests share
    // both, so a test must destruct the instances it constructs and leave the library loaded.
    static Frei0rFilter filter_;
    static minihost::Module* module_;
};

Frei0rFilter Frei0rFilterTest::filter_;
minihost::Module* Frei0rFilterTest::module_ = nullptr;

TEST_F(Frei0rFilterTest, DescribesAnRgbaFilterWithNineParameters)
{
    f0r_plugin_info_t info {};
    filter_.getPluginInfo(&info);
    EXPECT_STREQ(info.name, "vq_ornavel");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    // An ASSERT, since the loop below asks for nine parameters by index and would go past the end
    // of a shorter list.
    ASSERT_EQ(info.num_params, 9);

    // The first six as stored projects and ffmpeg's positional lists know them.
    const char* names[] = { "Center", "Size", "Mirroring", "Rotation", "Floating Center", "Render Threads",
        "Center X Fraction", "Center Y Fraction", "Linear Size" };
    // The two centre fractions are plain doubles beside the position, so a host that can only set
    // numbers can still move the centre.
    const int types[] = { F0R_PARAM_POSITION, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE,
        F0R_PARAM_BOOL, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE, F0R_PARAM_DOUBLE };
    for (int i = 0; i < 9; ++i) {
        f0r_param_info_t param {};
        filter_.getParamInfo(&param, i);
        EXPECT_STREQ(param.name, names[i]);
        EXPECT_EQ(param.type, types[i]) << names[i];
        ASSERT_NE(param.explanation, nullptr) << names[i];
    }
}

TEST_F(Frei0rFilterTest, NewInstanceHoldsTheDefaults)
{
    f0r_instance_t instance = filter_.construct(16, 8);
    ASSERT_NE(instance, nullptr);
    f0r_param_position_t center {};
    // No default is -1, so a getter that writes nothing is caught. The centre starts at 0, 0 for
    // the same reason.
    double mirroring = -1.0, rotation = -1.0, floating = -1.0, x = -1.0, y = -1.0, sizePercent = -1.0;
    filter_.getParam(instance, &center, 0);
    filter_.getParam(instance, &mirroring, 2);
    filter_.getParam(instance, &rotation, 3);
    filter_.getParam(instance, &floating, 4);
    filter_.getParam(instance, &x, 6);
    filter_.getParam(instance, &y, 7);
    filter_.getParam(instance, &sizePercent, 8);
    filter_.destruct(instance);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 0.5);
    EXPECT_EQ(sizePercent, 0.02);
    EXPECT_EQ(center.x, 0.5);
    EXPECT_EQ(center.y, 0.5);
    EXPECT_EQ(mirroring, 0.625);
    EXPECT_EQ(rotation, 0.0);
    EXPECT_EQ(floating, 0.0);
}

TEST_F(Frei0rFilterTest, RendersWhatTheHostRenders)
{
    // On 37 x 23 these mean a centre at 9.25, 17.25, mirroring choice 3 and a turn of 45 degrees.
    // Both fractions and the linear size stay at their defaults, so the position and the
    // logarithmic size are what is tested.
    Values values;
    values.centerX = 0.25;
    values.centerY = 0.75;
    values.size = 0.2;
    values.mirroring = 0.25;
    values.rotation = 0.125;
    values.floating = 1.0;
    ExpectSameAsHost(37, 23, values);
    ExpectSameAsHost(64, 48, Values {});
    // The numbers in place of the position and the logarithmic size, and a
    // spin of several turns.
    values.centerXNumber = 0.125;
    // Stays at its default on purpose: the changed X fraction alone must switch the centre to the
    // numbers, so Y becomes 11.5 and not the position's 17.25.
    values.centerYNumber = 0.5;
    values.sizePercent = 0.035;
    values.rotation = -2.375;
    ExpectSameAsHost(37, 23, values);
}

TEST_F(Frei0rFilterTest, RendersInPlaceAndThroughUpdate2)
{
    constexpr unsigned kWidth = 24, kHeight = 16;
    const Values values;
    const std::vector<uint32_t> in = Pattern(kWidth, kHeight);
    const std::vector<uint32_t> expected = Expected(in, kWidth, kHeight, values);

    f0r_instance_t instance = filter_.construct(kWidth, kHeight);
    ASSERT_NE(instance, nullptr);
    Set(instance, values);
    std::vector<uint32_t> frame = in;
    // Input and output are the same buffer, so the filter must not read a source pixel it has
    // already overwritten.
    filter_.update(instance, 0.0, frame.data(), frame.data());
    EXPECT_EQ(frame, expected);
    std::vector<uint32_t> out(in.size());
    // The second and third inputs are null because a filter has only one. The time differs from
    // the first call, yet the same picture is expected.
    filter_.update2(instance, 1.0, in.data(), nullptr, nullptr, out.data());
    EXPECT_EQ(out, expected);
    filter_.destruct(instance);
}

// One instance, frame after frame into the output it keeps, on one thread, on
// a few and on every core, with values that change between frames: each
// frame is the host's own.
TEST_F(Frei0rFilterTest, EveryFrameIsTheHostsOnAnyThreadCount)
{
    constexpr unsigned kWidth = 48, kHeight = 40;
    f0r_instance_t instance = filter_.construct(kWidth, kHeight);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint32_t> in = Pattern(kWidth, kHeight);
    // 0 stands for every core. Going back to 1 at the end checks that a living instance can lower
    // its thread count as well as raise it.
    const double threadCounts[] = { 1, 3, 0, 1 };
    for (int frame = 0; frame < 4; ++frame) {
        Values values;
        // The four frames turn by 0, 36, 72 and 108 degrees and use mirroring choices 1 to 4, so
        // an output left over from the frame before would not match.
        values.rotation = 0.1 * frame;
        values.mirroring = 0.125 * frame;
        values.threads = threadCounts[frame];
        Set(instance, values);
        std::vector<uint32_t> out(in.size(), 0xDEADBEEF);
        filter_.update(instance, frame, in.data(), out.data());
        EXPECT_EQ(out, Expected(in, kWidth, kHeight, values)) << "frame " << frame;
    }
    filter_.destruct(instance);
}

// Every parameter at both ends of its range, on the smallest frames.
TEST_F(Frei0rFilterTest, ExtremesOnTinyFrames)
{
    const unsigned sizes[][2] = { { 1, 1 }, { 7, 3 } };
    for (const auto& size : sizes) {
        for (double end : { 0.0, 1.0 }) {
            // With everything at one end the fractions and the linear size have left their
            // defaults and decide, which hides the position and the logarithmic size. The loop
            // below therefore moves one setting at a time and leaves the others at their defaults.
            Values all { end, end, end, end, end, end, end, end, end, end };
            ExpectSameAsHost(size[0], size[1], all);
            for (int param = 0; param < 7; ++param) {
                Values one;
                double* fields[] = { &one.centerX, &one.size, &one.mirroring, &one.rotation, &one.floating,
                    &one.centerXNumber, &one.sizePercent };
                *fields[param] = end;
                // Centre coordinates move in pairs, so the centre lands in a corner of the frame:
                // here through the position, and for param 5 through the fractions.
                if (param == 0)
                    one.centerY = end;
                if (param == 5)
                    one.centerYNumber = end;
                ExpectSameAsHost(size[0], size[1], one);
            }
        }
    }
}

// The middle of a frame 70000 pixels wide lies beyond what 16.16 holds, so the
// host refuses the centre: the frame must come out as it went in.
TEST_F(Frei0rFilterTest, FrameTheHostCannotRenderPassesThrough)
{
    // Half of 70000 is 35000, while a signed 16.16 number ends just below 32768. The new instance
    // keeps its default centre, so no parameter has to be set.
    constexpr unsigned kWidth = 70000, kHeight = 1;
    f0r_instance_t instance = filter_.construct(kWidth, kHeight);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint32_t> in = Pattern(kWidth, kHeight);
    // Starts as zeros, so the match below shows that the filter copied the input and did not
    // merely leave the output alone.
    std::vector<uint32_t> out(in.size(), 0);
    filter_.update(instance, 0.0, in.data(), out.data());
    filter_.destruct(instance);
    EXPECT_EQ(out, in);
}

// A host may ask again for every frame (MLT does): the reason is told once.
TEST_F(Frei0rFilterTest, RefusesAnEmptyFrameSayingWhyOnce)
{
    testing::internal::CaptureStderr();
    // The two sizes take turns, so remembering only the latest message would not be enough: each
    // reason has to be remembered separately.
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(filter_.construct(0, 8), nullptr);
        EXPECT_EQ(filter_.construct(8, 0), nullptr);
    }
    const std::string told = testing::internal::GetCapturedStderr();
    for (const std::string reason :
        { "cannot render frames of 0 x 8 pixels", "cannot render frames of 8 x 0 pixels" }) {
        // The first search proves that the reason was given; the second starts one character
        // further on and must find nothing.
        const size_t first = told.find(reason);
        ASSERT_NE(first, std::string::npos) << told;
        EXPECT_EQ(told.find(reason, first + 1), std::string::npos) << told;
    }
}

namespace {

    // A folder of the test's own (tests of several builds run at once),
    // removed with what it holds however the test ends.
    struct OwnFolder {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // path is taken only afterwards. If it fails, the constructor throws, the destructor does
        // not run, and there is no folder to remove.
        OwnFolder()
        {
            std::string name = (std::filesystem::temp_directory_path() / "ornavel-frei0r-XXXXXX").string();
            if (mkdtemp(name.data()) == nullptr)
                throw std::runtime_error(
                    "cannot make a folder for the test: " + std::string(std::strerror(errno)));
            path = name;
        }
        ~OwnFolder()
        {
            // The overload with an error code is used because an exception must not leave a
            // destructor; a folder that cannot be removed does not fail the test.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    };

} // namespace

// A copy of the filter with no module near it, as a host meets it when the
// module is missing: the instance holds the defaults and passes every frame
// through, saying why once. Once the module is in place (where an install
// puts it), the next instance renders: a host that kept the first instance's
// parameters (GStreamer lists the filter from it) needs nothing rebuilt.
TEST_F(Frei0rFilterTest, WithoutTheModulePassesFramesThroughUntilItIsInPlace)
{
    const OwnFolder folder;
    const std::filesystem::path& root = folder.path;
    std::filesystem::create_directories(root / "frei0r");
    const std::filesystem::path copy = root / "frei0r" / "vq_ornavel.so";
    // It has to be a real copy: dlopen on the file already open for the suite would return that
    // same library, whose module can be found.
    std::filesystem::copy_file(ORNAVEL_FREI0R_FILTER, copy);
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // Only the four functions this test calls are resolved; the other members stay null and must
    // not be used.
    Frei0rFilter alone;
    Resolve(library, "f0r_construct", alone.construct);
    Resolve(library, "f0r_destruct", alone.destruct);
    Resolve(library, "f0r_get_param_value", alone.getParam);
    Resolve(library, "f0r_update", alone.update);

    constexpr unsigned kWidth = 24, kHeight = 16;
    const std::vector<uint32_t> in = Pattern(kWidth, kHeight);
    testing::internal::CaptureStderr();
    f0r_instance_t instance = alone.construct(kWidth, kHeight);
    ASSERT_NE(instance, nullptr);
    double size = -1.0;
    alone.getParam(instance, &size, 1);
    // Even without the module the instance reports the usual default, log10(20) / 3, which is 20
    // per cent.
    EXPECT_EQ(size, Values {}.size);
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<uint32_t> out(in.size(), 0xDEADBEEF);
        alone.update(instance, frame, in.data(), out.data());
        EXPECT_EQ(out, in) << "frame " << frame;
    }
    alone.destruct(instance);
    const std::string told = testing::internal::GetCapturedStderr();
    // The text stops before the list of folders searched, since those paths differ from one run to
    // the next.
    const std::string reason = "vq_ornavel: the effect module VQOrnavel.so is in none of ";
    const size_t first = told.find(reason);
    EXPECT_NE(first, std::string::npos) << told;
    EXPECT_EQ(told.find(reason, first + 1), std::string::npos) << told;
    EXPECT_NE(told.find("frames pass through unchanged"), std::string::npos) << told;

    // The module goes into a folder named ornavel beside the frei0r folder that holds the filter,
    // together with its property list file, which is stored as VQOrnavel.pipl.
    std::filesystem::create_directories(root / "ornavel");
    const std::filesystem::path module = ORNAVEL_EFFECT_MODULE;
    std::filesystem::copy_file(module, root / "ornavel" / module.filename());
    std::filesystem::copy_file(
        std::filesystem::path(module).replace_extension(".pipl"), root / "ornavel" / "VQOrnavel.pipl");
    // The library has stayed loaded since the failed search, so this construct must look for the
    // module again and not reuse the earlier result.
    instance = alone.construct(kWidth, kHeight);
    ASSERT_NE(instance, nullptr);
    std::vector<uint32_t> out(in.size(), 0xDEADBEEF);
    alone.update(instance, 0.0, in.data(), out.data());
    alone.destruct(instance);
    // Comes after the last destruct, because the instance's code lies in this library. The
    // comparison below needs only the copied pixels and the suite's own module.
    dlclose(library);
    EXPECT_EQ(out, Expected(in, kWidth, kHeight, Values {}));
}

} // namespace
