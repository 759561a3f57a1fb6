// The main job's samples print the data's numbers whatever the user's
// locale. Each sample that reads numbers out of a program's output runs
// here as the main job runs it, with the build's programs and the
// components registered, once under "C" and once under a locale whose
// decimal separator is a comma, and prints the same.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>

#include "kstest.h"

namespace {

// The samples that read or format the programs' numbers with the shell's
// tools (awk, sort -g).
const char* const kSamples[] = {"bruker.sh", "chemstation.sh", "tavrion.sh", "text.sh"};

// Every stretch of the text that starts with `head` and goes on with
// `width` characters that `keep` accepts becomes `head` and `mark`.
std::string mask(std::string text, const std::string& head, size_t width, int (*keep)(int), const std::string& mark)
{
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t from = at + head.size();
        size_t n = 0;
        while (n < width && from + n < text.size() && keep(static_cast<unsigned char>(text[from + n])))
            ++n;
        if (n == width)
            text.replace(from, width, mark);
    }
    return text;
}

int timeStamp(int ch)
{
    return std::isdigit(ch) || ch == '-' || ch == ' ' || ch == ':';
}

// A sample run from the top of the project under the given locale, the
// real-data folder given to the XMASS sample only (its time-of-flight run;
// the real ChemStation folders go through the same lines as the sample's
// own dataset and would double the time). The names of the temporary
// folders the script makes (mktemp: "tmp." and ten characters) and the
// times the files it writes were created are put aside.
ks::test::RunResult sample(const std::string& script, const std::string& locale)
{
    const std::string temp = ks::test::tempDir();
    const bool real = script == "bruker.sh" && ks::test::haveRealData();
    ks::test::RunResult r = ks::test::run(
        {"/bin/bash", "-c", "cd \"$1\" && exec bash \"$2\"", "sample", KS_PROJECT_DIR, "scripts/samples.d/" + script},
        {"LC_ALL=" + locale, "BIN=" KS_BIN_DIR, "LIB=" KS_LIB_DIR, "TMPDIR=" + temp,
         "REALDATA=" + (real ? ks::test::realData(".") : std::string())});
    for (std::string* text : {&r.out, &r.err})
        *text = mask(mask(*text, temp + "/tmp.", 10, std::isalnum, "XXXXXXXXXX"), "Created: ", 19, timeStamp, "TIME");
    return r;
}

}  // namespace

TEST(Samples, NumbersAreTheDataWhateverTheLocale)
{
    std::string whyNot;
    const std::string comma = ks::test::makeCommaLocale(&whyNot);
    if (comma.empty())
        GTEST_SKIP() << "no locale with a decimal comma: " << whyNot;
    // The components the main job registers, the provider server first.
    ASSERT_TRUE(ks::test::registerComponents({"KSProviderServer", "KSAgilentProvider", "KSBrukerProvider",
                                              "KSTavrionProvider", "KSTextProvider", "KSControls", "Ombrel2"}));
    std::string xmass;
    for (const char* script : kSamples) {
        SCOPED_TRACE(script);
        const ks::test::RunResult c = sample(script, "C");
        ASSERT_EQ(c.exitCode, 0) << c.out << c.err;
        EXPECT_EQ(c.out.find("not built yet"), std::string::npos) << c.out;
        const ks::test::RunResult local = sample(script, comma);
        EXPECT_EQ(local.exitCode, 0);
        EXPECT_EQ(local.out, c.out);
        EXPECT_EQ(local.err, c.err);
        if (std::string(script) == "bruker.sh")
            xmass = local.out;
    }
    // The XMASS summaries, "Spectrum 1...: N points, m/z A to B; first
    // points (m/z, intensity):" and the first points: A is the first
    // point's m/z to three decimals (the sample dataset, and the real
    // time-of-flight run where the real-data folder is present).
    std::istringstream in(xmass);
    int summaries = 0;
    for (std::string line, next; std::getline(in, line);) {
        const size_t colon = line.find(": ");
        if (line.compare(0, 10, "Spectrum 1") != 0 || colon == std::string::npos ||
            line.find("; first points") == std::string::npos)
            continue;
        SCOPED_TRACE(line);
        int points = 0;
        char first[32] = "", last[32] = "";
        ASSERT_EQ(std::sscanf(line.c_str() + colon + 2, "%d points, m/z %31s to %31[^;]", &points, first, last), 3);
        ASSERT_TRUE(std::getline(in, next));
        const double mz = std::stod(next.substr(0, next.find('\t')));
        char want[32];
        std::snprintf(want, sizeof want, "%.3f", mz);
        EXPECT_STREQ(first, want) << next;
        EXPECT_GT(std::stod(last), mz + 100);
        EXPECT_GT(points, 5);
        ++summaries;
    }
    EXPECT_EQ(summaries, ks::test::haveRealData() ? 2 : 1) << xmass;
}
