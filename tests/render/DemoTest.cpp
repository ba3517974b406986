// vovuza-render --demo: renders its own loop and writes the input, the output and a
// picture of both.
#include "RenderHarness.h"

#include <png.h>

namespace {

using namespace rendertest;

TEST(Demo, WritesItsInputOutputAndPicture)
{
    TempFolder folder;
    const auto dir = folder / "demo";   // created by the tool
    const auto run = runTool({ "--bundle", kBundle, "--quiet", "--json", "--demo", dir });
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // An 8 s stereo loop at 48 kHz, rendered to the same length.
    Sound in, out;
    ASSERT_TRUE(readSound(dir + "/vovuza-demo-input.wav", in));
    ASSERT_TRUE(readSound(dir + "/vovuza-demo-output.wav", out));
    EXPECT_EQ(in.rate, 48000);
    EXPECT_EQ(in.channels, 2);
    EXPECT_EQ(in.frames(), 8 * 48000);
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.frames(), in.frames());

    // Something is playing, the demo setting changes it, and LEVEL MATCH keeps the
    // loudness close to the input's.
    double difference = 0.0;
    for (size_t i = 0; i < in.samples.size(); ++i)
        difference = std::max(difference, static_cast<double>(std::abs(out.samples[i] - in.samples[i])));
    EXPECT_GT(difference, 0.01);
    const double inLufs = jsonNumber(run.out, "input", "integrated_lufs");
    const double outLufs = jsonNumber(run.out, "output", "integrated_lufs");
    EXPECT_GT(inLufs, -30.0);
    EXPECT_NEAR(outLufs, inLufs, 1.5);
    EXPECT_EQ(jsonText(run.out, "settings", "level_match"), "On");
    EXPECT_EQ(jsonText(run.out, "", "picture"), dir + "/vovuza-demo.png");

    // The picture decodes completely (every chunk and the image data) at the size the
    // help text states: 1200 x 760 pixels.
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, (dir + "/vovuza-demo.png").c_str()), 0) << image.message;
    EXPECT_EQ(image.width, 1200u);
    EXPECT_EQ(image.height, 760u);
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0) << image.message;

    // Not a blank picture: it has more than the background colour.
    size_t differing = 0;
    for (size_t i = 3; i < pixels.size(); i += 3)
        if (pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2])
            ++differing;
    EXPECT_GT(differing, pixels.size() / 3 / 10);

    EXPECT_EQ(namesIn(dir), (std::vector<std::string> { "vovuza-demo-input.wav", "vovuza-demo-output.wav",
                                                         "vovuza-demo.png" }));
}

} // namespace
