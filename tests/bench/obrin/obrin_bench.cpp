// Obrin::AnsiString against std::string in one process, reported as
// ratios (AnsiString time / std::string time; above 1 means slower).
// Run: wine-run bin/obrin_bench.exe [scale]   (scale multiplies the work)

#include <Obrin/AnsiString.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile unsigned long sink;
// Read at run time, as the operand of an append is in real code.
const char* volatile hello = "hello";
// Keeps the compiler from leaving out an allocation that nothing reads.
char* volatile blockSink;

// Best of five runs of `reps` calls, in nanoseconds per call.
template <class F>
double NanosPerCall(F f, long reps)
{
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        for (long i = 0; i < reps; ++i) f();
        const auto t1 = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / reps;
        if (ns < best) best = ns;
    }
    return best;
}

void Report(const char* name, double obrin, double standard)
{
    std::printf("%-34s %12.1f ns %12.1f ns   ratio %6.2f\n", name, obrin, standard,
                obrin / standard);
}

} // namespace

int main(int argc, char** argv)
{
    const long scale = argc > 1 ? std::atol(argv[1]) : 1;
    std::printf("%-34s %15s %15s\n", "operation", "AnsiString", "std::string");

    // Append of a short text, 100 times onto an empty string.
    Report("append \"hello\" x100",
           NanosPerCall(
               [] {
                   Obrin::AnsiString s;
                   for (int i = 0; i < 100; ++i) s += "hello";
                   sink = s.Length();
               },
               2000 * scale),
           NanosPerCall(
               [] {
                   std::string s;
                   for (int i = 0; i < 100; ++i) s += "hello";
                   sink = s.size();
               },
               2000 * scale));

    // What the 10-character growth step costs by itself: the allocations,
    // copies of the text so far and frees of the append above (a new block
    // whenever the text outgrows its block, to the next multiple of 10),
    // and nothing else, not even the appended characters. Append cannot
    // come closer to std::string than this.
    Report("  its growth steps alone",
           NanosPerCall(
               [] {
                   char* block = nullptr;
                   unsigned long length = 0, capacity = 0;
                   for (int i = 0; i < 100; ++i) {
                       const unsigned long n = std::strlen(hello);
                       if (length + n > capacity) {
                           const unsigned long grown = (length + n + 9) / 10 * 10;
                           char* bigger = new char[grown];
                           if (length) std::memcpy(bigger, block, length);
                           delete[] block;
                           blockSink = block = bigger;
                           capacity = grown;
                       }
                       length += n;
                   }
                   sink = length;
                   delete[] block;
               },
               2000 * scale),
           NanosPerCall(
               [] {
                   std::string s;
                   for (int i = 0; i < 100; ++i) s += "hello";
                   sink = s.size();
               },
               2000 * scale));

    std::string text;
    for (int i = 0; i < 100; ++i) text += "lorem ipsum ";
    text += "needle";
    const Obrin::AnsiString atext(text.c_str()), aneedle("needle");
    const std::string sneedle("needle");
    Report("find 6 chars in 1206",
           NanosPerCall([&] { sink = atext.FindFirst(aneedle); }, 20000 * scale),
           NanosPerCall([&] { sink = text.find(sneedle); }, 20000 * scale));

    const std::string other = text.substr(0, text.size() - 1) + "X";
    const Obrin::AnsiString aother(other.c_str());
    Report("compare 1206 chars, last differs",
           NanosPerCall([&] { sink = atext.Compare(aother, 0); }, 20000 * scale),
           NanosPerCall([&] { sink = static_cast<unsigned long>(text.compare(other)); },
                        20000 * scale));
    Report("compare, ignoring case",
           NanosPerCall([&] { sink = atext.Compare(aother, 1); }, 5000 * scale),
           NanosPerCall(
               [&] {
                   unsigned long r = 0;
                   for (size_t i = 0; i < text.size() && !r; ++i)
                       r = std::toupper(static_cast<unsigned char>(text[i])) !=
                           std::toupper(static_cast<unsigned char>(other[i]));
                   sink = r;
               },
               5000 * scale));

    Report("substring 50 chars at 100",
           NanosPerCall([&] { sink = atext.Substring(100, 50).Length(); }, 50000 * scale),
           NanosPerCall([&] { sink = text.substr(100, 50).size(); }, 50000 * scale));

    // The same texts stored in two runs, the end of their block and its
    // start, with the seam at character 600 (moving the first character to
    // the end moves a text one slot along its ring).
    const size_t seam = 600;
    const auto wrapped = [seam](const std::string& t, Obrin::AnsiString& out) {
        const size_t turn = t.size() - seam;
        out = (t.substr(turn) + t.substr(0, turn)).c_str();
        for (size_t i = 0; i < seam; ++i) {
            out.Append(out[0]);
            out.Remove(0, 1);
        }
    };
    Obrin::AnsiString wtext, wother;
    wrapped(text, wtext);
    wrapped(other, wother);
    const char* first;
    const char* second;
    unsigned long firstCount, secondCount;
    wtext.GetStorage().Runs(first, firstCount, second, secondCount);
    std::printf("the same, in two runs of %lu and %lu characters:\n", firstCount, secondCount);
    Report("  find 6 chars in 1206",
           NanosPerCall([&] { sink = wtext.FindFirst(aneedle); }, 20000 * scale),
           NanosPerCall([&] { sink = text.find(sneedle); }, 20000 * scale));
    Report("  compare 1206 chars, last differs",
           NanosPerCall([&] { sink = wtext.Compare(wother, 0); }, 20000 * scale),
           NanosPerCall([&] { sink = static_cast<unsigned long>(text.compare(other)); },
                        20000 * scale));
    Report("  substring 50 chars at 580",
           NanosPerCall([&] { sink = wtext.Substring(580, 50).Length(); }, 50000 * scale),
           NanosPerCall([&] { sink = text.substr(580, 50).size(); }, 50000 * scale));

    const Obrin::AnsiString anumber("-1234567");
    const std::string snumber("-1234567");
    Report(
        "ToInt of -1234567 (std::stoi)",
        NanosPerCall([&] { sink = static_cast<unsigned long>(anumber.ToInt()); }, 200000 * scale),
        NanosPerCall([&] { sink = static_cast<unsigned long>(std::stoi(snumber)); },
                     200000 * scale));

    // Growth one character at a time: AnsiString reallocates and copies
    // everything every 10 characters (quadratic), std::string doubles.
    std::printf("\ngrowth one character at a time\n");
    for (unsigned long n : {100ul, 1000ul, 10000ul, 50000ul}) {
        unsigned long aSteps = 0, sSteps = 0;
        {
            Obrin::AnsiString s;
            unsigned long cap = 0;
            for (unsigned long i = 0; i < n; ++i) {
                s += 'x';
                if (s.GetStorage().Capacity() != cap) {
                    cap = s.GetStorage().Capacity();
                    ++aSteps;
                }
            }
            std::string t;
            size_t scap = t.capacity();
            for (unsigned long i = 0; i < n; ++i) {
                t += 'x';
                if (t.capacity() != scap) {
                    scap = t.capacity();
                    ++sSteps;
                }
            }
        }
        const long reps = static_cast<long>((n >= 10000 ? 3 : 200) * scale);
        const double a = NanosPerCall(
            [n] {
                Obrin::AnsiString s;
                for (unsigned long i = 0; i < n; ++i) s += 'x';
                sink = s.Length();
            },
            reps);
        const double b = NanosPerCall(
            [n] {
                std::string s;
                for (unsigned long i = 0; i < n; ++i) s += 'x';
                sink = s.size();
            },
            reps);
        std::printf("n=%-6lu %9lu/%-4lu reallocations  %12.0f ns %12.0f ns  ratio %8.2f  (%.1f vs "
                    "%.1f ns per char)\n",
                    n, aSteps, sSteps, a, b, a / b, a / n, b / n);
    }
    return 0;
}
