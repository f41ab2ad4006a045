// Encoding and decoding a query result of 1,000 documents (about 1 MB of nested maps) with the
// standard message codec, against QJsonDocument on the same content.

#include "engine/client/standard_message_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace engine;

namespace {

// Each document has ten top-level entries, six date-like strings under customFields and eight
// four-entry maps under templateFields. Values depend on i, so documents differ from one another.
EncodableValue makeDocument(int i)
{
    EncodableMap customFields;
    for (const char *key : {"validUntil", "validFrom", "isEmployeePass", "membershipType",
                            "membershipArrivals", "membershipMaxArrivals"}) {
        // i % 28 picks a day suffix from 0 to 27; for example, i = 30 gives "2026-12-2".
        customFields[EncodableValue(key)] = EncodableValue("2026-12-" + std::to_string(i % 28));
    }
    EncodableList templateFields;
    for (int f = 0; f < 8; ++f) {
        templateFields.push_back(EncodableMap{
            {EncodableValue("id"), EncodableValue("field" + std::to_string(f))},
            {EncodableValue("label"), EncodableValue("Label of field number " + std::to_string(f))},
            {EncodableValue("value"), EncodableValue("Some value text " + std::to_string(i * f))},
            {EncodableValue("isDate"), EncodableValue(f % 2 == 0)},
        });
    }
    // customFields and templateFields are moved into the returned map and not used afterwards.
    return EncodableMap{
        {EncodableValue("name"), EncodableValue("projects/p/databases/(default)/documents/passes/"
                                                + std::to_string(100000 + i))},
        {EncodableValue("userId"), EncodableValue("owner-uid-0123456789")},
        {EncodableValue("memberId"), EncodableValue("member-" + std::to_string(i))},
        {EncodableValue("templateName"), EncodableValue("Gold membership")},
        {EncodableValue("redemptionValue"), EncodableValue("RV" + std::to_string(i * 7919))},
        {EncodableValue("isValid"), EncodableValue(i % 3 != 0)},
        {EncodableValue("created"), EncodableValue(int64_t(1765000000000) + i)},
        {EncodableValue("price"), EncodableValue(49.99 + i)},
        {EncodableValue("customFields"), EncodableValue(std::move(customFields))},
        {EncodableValue("templateFields"), EncodableValue(std::move(templateFields))},
    };
}

// Checks bool before the integer and double cases and returns a null QJsonValue for any other
// kind. Map keys are read as strings without checking.
QJsonValue toJson(const EncodableValue &value)
{
    if (auto b = value.getIf<bool>())
        return *b;
    // Integers go through qint64, so the created value of about 1.765e12 survives the conversion.
    if (value.isInteger())
        return qint64(value.toInt64());
    if (auto d = value.getIf<double>())
        return *d;
    if (auto s = value.getIf<std::string>())
        return QString::fromStdString(*s);
    if (auto l = value.getIf<EncodableList>()) {
        QJsonArray array;
        for (const auto &item : *l)
            array.append(toJson(item));
        return array;
    }
    if (auto m = value.getIf<EncodableMap>()) {
        QJsonObject object;
        for (const auto &[k, v] : *m)
            object.insert(QString::fromStdString(*k.getIf<std::string>()), toJson(v));
        return object;
    }
    return QJsonValue();
}

// The static local is built once, on first use, so all benchmarks share the same 1,000 documents
// and building them is never timed.
const EncodableValue &result()
{
    static const EncodableValue value = [] {
        EncodableList documents;
        for (int i = 0; i < 1000; ++i)
            documents.push_back(makeDocument(i));
        return EncodableValue(std::move(documents));
    }();
    return value;
}

void codecEncode(benchmark::State &state)
{
    size_t size = 0;
    for (auto _ : state) {
        // Each iteration encodes the whole result; the size kept is the one from the last
        // iteration.
        auto bytes = StandardMessageCodec::instance().encodeMessage(result());
        size = bytes.size();
        // DoNotOptimize keeps the encoded bytes observable, so the compiler cannot drop the work.
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(size);
}

void codecDecode(benchmark::State &state)
{
    // Encoding happens once before the loop, so only decoding is timed.
    auto bytes = StandardMessageCodec::instance().encodeMessage(result());
    for (auto _ : state) {
        auto value = StandardMessageCodec::instance().decodeMessage(bytes);
        benchmark::DoNotOptimize(&value);
    }
    state.counters["bytes"] = double(bytes.size());
}

void jsonEncode(benchmark::State &state)
{
    // Converting to QJsonDocument happens outside the loop, so only serialization to compact text
    // is timed.
    QJsonDocument document(toJson(result()).toArray());
    size_t size = 0;
    for (auto _ : state) {
        QByteArray text = document.toJson(QJsonDocument::Compact);
        size = size_t(text.size());
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(size);
}

void jsonDecode(benchmark::State &state)
{
    // The compact text is produced once, and each iteration parses that same buffer.
    QByteArray text = QJsonDocument(toJson(result()).toArray()).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        // Parse and walk into values, as a reader of the result would.
        QJsonDocument document = QJsonDocument::fromJson(text);
        // Converting the whole tree to QVariant makes the JSON side produce full values, as
        // decodeMessage does.
        QVariant walked = document.toVariant();
        benchmark::DoNotOptimize(&walked);
    }
    state.counters["bytes"] = double(text.size());
}

} // namespace

// Reported in milliseconds, since one iteration handles about 1 MB of content.
BENCHMARK(codecEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(codecDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonDecode)->Unit(benchmark::kMillisecond);
// Fixed counts, for instruction counting under callgrind on a busy machine: the difference
// between the 10- and 5-iteration runs of one benchmark is the cost of five iterations.
BENCHMARK(codecEncode)->Name("fixed/codecEncode/5")->Iterations(5);
BENCHMARK(codecEncode)->Name("fixed/codecEncode/10")->Iterations(10);
BENCHMARK(codecDecode)->Name("fixed/codecDecode/5")->Iterations(5);
BENCHMARK(codecDecode)->Name("fixed/codecDecode/10")->Iterations(10);
BENCHMARK(jsonEncode)->Name("fixed/jsonEncode/5")->Iterations(5);
BENCHMARK(jsonEncode)->Name("fixed/jsonEncode/10")->Iterations(10);
BENCHMARK(jsonDecode)->Name("fixed/jsonDecode/5")->Iterations(5);
BENCHMARK(jsonDecode)->Name("fixed/jsonDecode/10")->Iterations(10);
// BENCHMARK_MAIN supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
