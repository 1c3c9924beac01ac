// Throughput of the Japanese code conversions against glibc iconv on the same
// ~20 MB text, and a summary of our/iconv ratios after the run.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "jtext/jconvert.h"

namespace {

constexpr std::size_t kTextSize = 20 * 1024 * 1024;

// Owns one iconv descriptor and an output buffer reused between runs, which
// spares iconv the allocation our conversions pay for.
class IconvConverter {
public:
    // iconv_open takes the target charset first, so the arguments are swapped here. A failed open
    // returns (iconv_t)-1 and is turned into an exception; because the constructor throws, the
    // destructor never runs on a descriptor that was never opened.
    IconvConverter(const char* from, const char* to) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~IconvConverter() { iconv_close(cd_); }
    // The descriptor is owned by this object, so copies are deleted; a copy would call iconv_close
    // on the same descriptor twice.
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    // The returned reference points into buffer_. It stays valid only until the next Convert or
    // until the converter is destroyed.
    const std::string& Convert(const std::string& text) {
        // Leaves room for three output bytes per input byte plus 64. For the 20 MiB text that is
        // 60 MiB plus 64 bytes. Once the buffer has grown, later runs do not allocate again.
        buffer_.resize(text.size() * 3 + 64);
        // Calling iconv with null input resets the conversion state. Each run then starts from the
        // initial shift state instead of inheriting where the previous run ended.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* out = buffer_.data();
        std::size_t outLeft = buffer_.size();
        // The second call, with null input, writes out any pending shift sequence to return to the
        // initial state. Any failure throws, whether from invalid input or from running out of
        // output room.
        if (iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) ||
            iconv(cd_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            throw std::runtime_error("iconv refused the benchmark text");
        }
        // outLeft is the unused tail of the buffer, so this trims the string to the bytes actually
        // written.
        buffer_.resize(buffer_.size() - outLeft);
        return buffer_;
    }

private:
    iconv_t cd_;
    std::string buffer_;
};

// The converter dies at the end of this function, so the result is copied out of its buffer. This
// is meant for one-time setup, not for timed loops.
std::string IconvOnce(const char* from, const char* to, const std::string& text) {
    IconvConverter converter(from, to);
    return converter.Convert(text);
}

// Everyday sentences (in UTF-8 here, turned into Shift_JIS once) mixed with
// random JIS X 0208 kanji and kana and some ASCII.
const std::vector<std::string> kSentences = {
    "本日の会議は午後三時から第二会議室で行います。",
    "お問い合わせいただいた件について、担当者より折り返しご連絡いたします。",
    "メールサーバーの設定を確認してください。",
    "添付ファイルをご確認のうえ、ご返信をお願いします。",
    "新製品のカタログを送付いたしました。",
    "東京都千代田区丸の内一丁目",
    "ログイン失敗：パスワードが違います",
    "【重要】システムメンテナンスのお知らせ",
    "来週の月曜日は祝日のため休業となります。",
    "ご注文ありがとうございました。発送は明日の予定です。",
};

// The fixed seed makes the text identical on every run. Each loop appends a sentence, 0 to 23
// random two-byte characters and a line end, and stops once the text reaches kTextSize. The last
// loop can overshoot, hence the extra room in reserve().
std::string MakeSjisText() {
    std::vector<std::string> sentences;
    for (const std::string& sentence : kSentences) {
        sentences.push_back(IconvOnce("UTF-8", "CP932", sentence));
    }
    std::mt19937 random(20260101);
    std::string text;
    text.reserve(kTextSize + 256);
    while (text.size() < kTextSize) {
        text += sentences[random() % sentences.size()];
        const int randomCharacters = static_cast<int>(random() % 24);
        for (int i = 0; i < randomCharacters; ++i) {
            // rows 16-46 (kanji, all cells used) and rows 4-5 (kana)
            const int row = random() % 4 == 0 ? 4 + static_cast<int>(random() % 2)
                                              : 16 + static_cast<int>(random() % 31);
            const int cell = 1 + static_cast<int>(random() % (row < 16 ? 83 : 94));
            // Adding 0x20 turns a row or cell number into its JIS byte. For example, row 16 cell 1
            // becomes the bytes 0x30 0x21, which JisPairToSjis then maps to Shift_JIS.
            const jtext::BytePair sjis = jtext::JisPairToSjis(
                static_cast<unsigned char>(row + 0x20), static_cast<unsigned char>(cell + 0x20));
            text += static_cast<char>(sjis.first);
            text += static_cast<char>(sjis.second);
        }
        text += random() % 3 == 0 ? " Mail watcher v1.0\r\n" : "\r\n";
    }
    return text;
}

// Members are initialized in declaration order, so sjis exists before euc and jis convert it.
// Declaring sjis after them would make them read a string not yet constructed.
struct Texts {
    std::string sjis = MakeSjisText();
    std::string euc = IconvOnce("CP932", "EUC-JP", sjis);
    std::string jis = IconvOnce("CP932", "ISO-2022-JP", sjis);
    // Half-width katakana pairs leave detection undecided to the last byte.
    std::string undecided = std::string(kTextSize / 2, '\xB6') + std::string(kTextSize / 2, '\xDE');
};

// The texts are built on the first call only. main calls this before any benchmark runs, so the
// roughly 20 MB of generation and iconv setup stays out of the timings.
const Texts& BenchTexts() {
    static const Texts texts;
    return texts;
}

// DoNotOptimize keeps each result alive. The byte count is iterations times input size, so every
// reported rate is in input bytes per second, whatever the output size.
template <typename Convert>
void RunConversion(benchmark::State& state, const std::string& input, Convert convert) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert(input));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_Ours_SjisToJis(benchmark::State& state) {
    RunConversion(state, BenchTexts().sjis,
                  [](const std::string& t) { return jtext::SjisToJis(t); });
}
void BM_Iconv_SjisToJis(benchmark::State& state) {
    // The converter is opened outside the timed loop. Its open cost is therefore excluded, and its
    // buffer is reused across iterations.
    IconvConverter iconv("CP932", "ISO-2022-JP");
    RunConversion(state, BenchTexts().sjis,
                  [&](const std::string& t) { return iconv.Convert(t).size(); });
}
void BM_Ours_JisToSjis(benchmark::State& state) {
    RunConversion(state, BenchTexts().jis,
                  [](const std::string& t) { return jtext::JisToSjis(t); });
}
void BM_Iconv_JisToSjis(benchmark::State& state) {
    IconvConverter iconv("ISO-2022-JP", "CP932");
    RunConversion(state, BenchTexts().jis,
                  [&](const std::string& t) { return iconv.Convert(t).size(); });
}
void BM_Ours_EucToSjis(benchmark::State& state) {
    RunConversion(state, BenchTexts().euc,
                  [](const std::string& t) { return jtext::EucToSjis(t); });
}
void BM_Iconv_EucToSjis(benchmark::State& state) {
    IconvConverter iconv("EUC-JP", "CP932");
    RunConversion(state, BenchTexts().euc,
                  [&](const std::string& t) { return iconv.Convert(t).size(); });
}
// Detection reads the whole text only when nothing decides it; the reference
// is iconv reading the same bytes as EUC-JP.
void BM_Ours_DetectUndecided(benchmark::State& state) {
    RunConversion(state, BenchTexts().undecided,
                  [](const std::string& t) { return jtext::DetectJCode(t); });
}
void BM_Iconv_DetectUndecided(benchmark::State& state) {
    // The undecided text is read as EUC-JP, giving iconv the same full scan of the bytes that
    // detection makes.
    IconvConverter iconv("EUC-JP", "CP932");
    RunConversion(state, BenchTexts().undecided,
                  [&](const std::string& t) { return iconv.Convert(t).size(); });
}
// On real text the first Japanese character decides.
void BM_Ours_DetectSjisText(benchmark::State& state) {
    RunConversion(state, BenchTexts().sjis,
                  [](const std::string& t) { return jtext::DetectJCode(t); });
}

BENCHMARK(BM_Ours_SjisToJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_SjisToJis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_JisToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_JisToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_EucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_EucToSjis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_DetectUndecided)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv_DetectUndecided)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_DetectSjisText)->Unit(benchmark::kMicrosecond);

// Prints the usual table and keeps each benchmark's throughput (MB/s, from
// processor time) for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the figure.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto rate = run.counters.find("bytes_per_second");
            if ((run.run_type == Run::RT_Iteration || median) && rate != run.counters.end()) {
                // Dividing by 1e6 gives decimal megabytes, not MiB.
                megabytesPerSecond[run.run_name.function_name] = rate->second.value / 1e6;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> megabytesPerSecond;
};

void PrintSummary(const std::map<std::string, double>& rates) {
    std::printf("\n%-16s %12s %12s %8s\n", "direction", "ours MB/s", "iconv MB/s", "ratio");
    // DetectSjisText has no iconv counterpart, so it has no row here.
    for (const char* name : {"SjisToJis", "JisToSjis", "EucToSjis", "DetectUndecided"}) {
        const auto ours = rates.find(std::string("BM_Ours_") + name);
        const auto theirs = rates.find(std::string("BM_Iconv_") + name);
        // A row is printed only when both rates exist, such as after a filter that ran just one
        // side. Requiring a positive iconv rate avoids dividing by zero. A ratio above 1 means our
        // code was faster.
        if (ours != rates.end() && theirs != rates.end() && theirs->second > 0) {
            std::printf("%-16s %12.1f %12.1f %7.2fx\n", name, ours->second, theirs->second,
                        ours->second / theirs->second);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    (void)BenchTexts();  // build the texts before any timing starts
    RecordingReporter reporter;
    // The custom reporter still prints the usual table. The summary reads its captured rates only
    // after every benchmark has finished.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary(reporter.megabytesPerSecond);
    return 0;
}
