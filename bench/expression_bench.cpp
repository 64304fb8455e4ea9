// Key evaluation as an index rebuild does it: every record through every tag's expression.
// Target: 100,000 records x 3 tags well under a second.
#include "xbase/expression.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <string>
#include <vector>

namespace {

xb::FieldList benchFields()
{
    xb::FieldList f = { xb::field("TYPE", 'N', 3), xb::field("KZN", 'N', 4), xb::field("KZC", 'C', 20),
        xb::field("SORT", 'C', 20), xb::field("ARNR", 'C', 20), xb::field("BUDAT", 'D', 8),
        xb::field("VK", 'N', 12, 2) };
    // Offsets start at 1, leaving byte 0 free. Widths 3,4,20,20,20,8,12 give offsets
    // 1,4,8,28,48,68,76, so the record length below is 76+12 = 88.
    int offset = 1;
    for (auto& d : f) {
        d.offset = offset;
        offset += d.width;
    }
    return f;
}

void RebuildKeys(benchmark::State& state)
{
    const xb::FieldList fields = benchFields();
    const int length = fields.back().offset + fields.back().width;
    const int records = 100000;
    // Every record is blank-filled to its full length before encoding, so unwritten bytes are
    // spaces.
    std::vector<std::string> data(records, std::string(std::size_t(length), ' '));
    for (int i = 0; i < records; ++i) {
        char* r = data[std::size_t(i)].data();
        // The moduli keep each value within its field: i%200 fits 3 digits and i%9999 fits 4.
        xb::encodeNumber(r, fields[0], i % 200);
        xb::encodeNumber(r, fields[1], i % 9999);
        xb::encodeText(r, fields[2], QByteArray::number(i));
        xb::encodeText(r, fields[3], QByteArray("m\xfcller ") + QByteArray::number(i % 77));
        xb::encodeText(r, fields[4], QByteArray("art-") + QByteArray::number(i));
        // The dates cycle through 365 days from the start of 2024.
        xb::encodeDate(r, fields[5], QDate(2024, 1, 1).addDays(i % 365));
        xb::encodeNumber(r, fields[6], i * 0.01);
    }
    const std::vector<xb::Expression> tags = {
        xb::Expression::compile(QStringLiteral("STR(TYPE,3)+STR(KZN,4)+KZC"), fields),
        xb::Expression::compile(QStringLiteral("UPPER(SORT)+UPPER(ARNR)"), fields),
        xb::Expression::compile(QStringLiteral("DTOS(BUDAT)+UPPER(ARNR)"), fields),
    };
    // Each iteration evaluates 100,000 records × 3 tags = 300,000 keys. The summed key lengths go
    // to DoNotOptimize so the work is kept.
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (int i = 0; i < records; ++i) {
            const xb::RecordView rec { &fields, data[std::size_t(i)].data(), length };
            for (const auto& tag : tags)
                bytes += std::size_t(tag.evaluate(rec, std::uint32_t(i + 1)).text.size());
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Items are counted as iterations × 300,000 keys.
    state.SetItemsProcessed(state.iterations() * records * 3);
}
BENCHMARK(RebuildKeys)->Unit(benchmark::kMillisecond);

void FilterCondition(benchmark::State& state)
{
    const xb::FieldList fields = benchFields();
    const int length = fields.back().offset + fields.back().width;
    // Only TYPE (103) and BUDAT (01.05.2024) are filled; the other fields stay blank.
    std::string rec(std::size_t(length), ' ');
    xb::encodeNumber(rec.data(), fields[0], 103);
    xb::encodeDate(rec.data(), fields[5], QDate(2024, 5, 1));
    // The condition mixes the "and" and ".AND." spellings in one expression.
    const auto e = xb::Expression::compile(
        QStringLiteral("(BUDAT >= \"01.01.2024\") and (TYPE = 103) .AND. .NOT. DELETED()"), fields);
    const xb::RecordView view { &fields, rec.data(), length };
    for (auto _ : state)
        benchmark::DoNotOptimize(e.test(view));
}
BENCHMARK(FilterCondition);

} // namespace

BENCHMARK_MAIN();
