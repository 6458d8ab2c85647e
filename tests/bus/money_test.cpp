/*
 * Checks money arithmetic and the tables that give coin and bill types their values. Amounts are
 * integer units plus a count of decimal places, so formatting and adding stay exact. A table is
 * either the assumed one or is built from a SETUP reply, where each credit byte is multiplied by
 * the scaling factor; only a reply that passes the length and scaling checks is adopted, while a
 * looser reader still decodes short ones for display.
 */
#include "bus/money.h"
#include "bus/money_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvex {
namespace {

struct FormatCase {
    const char* name;
    MoneyAmount amount;
    std::string text;
};

class FormatMoneyTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatMoneyTest, WritesExactlyTheDecimalPlaces) {
    EXPECT_EQ(formatMoney(GetParam().amount), GetParam().text);
}

// The rows cover the padding rules: 7 units with 5 places needs zeros on both sides of the point,
// giving 0.00007, and 0 places writes no point. The largest setup value is 254 x 65535 = 16645890
// units, and the last row is the highest 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatMoneyTest,
    ::testing::Values(
        FormatCase{"Quarter", {25, 2}, "0.25"}, FormatCase{"Nickel", {5, 2}, "0.05"},
        FormatCase{"Dollar", {100, 2}, "1.00"}, FormatCase{"Zero", {0, 2}, "0.00"},
        FormatCase{"NoDecimals", {500, 0}, "500"}, FormatCase{"ZeroNoDecimals", {0, 0}, "0"},
        FormatCase{"OneDecimal", {35, 1}, "3.5"}, FormatCase{"ThreeDecimals", {1250, 3}, "1.250"},
        FormatCase{"MoreDecimalsThanDigits", {7, 5}, "0.00007"},
        FormatCase{"LargestSetupValue", {254ull * 65535ull, 2}, "166458.90"},
        FormatCase{"HugeUnits", {18446744073709551615ull, 4}, "1844674407370955.1615"}),
    [](const auto& info) { return std::string(info.param.name); });

// The argument of text() is a minimum number of places, so an empty total is still padded to 0.00.
TEST(MoneyTotalTest, EmptyTotalIsZeroWithTheMinimumDecimals) {
    const MoneyTotal total;
    EXPECT_TRUE(total.empty());
    EXPECT_EQ(total.text(2), "0.00");
    EXPECT_EQ(total.text(0), "0");
}

TEST(MoneyTotalTest, AddsAmountsOfDifferentDecimalPlacesExactly) {
    MoneyTotal total;
    total.add({25, 2});  // 0.25
    total.add({5, 1});   // 0.5
    total.add({3, 0});   // 3
    total.add({125, 3}); // 0.125
    EXPECT_FALSE(total.empty());
    // Asking for 2 places does not round: the sum 3.875 needs 3, so 3 are written.
    EXPECT_EQ(total.text(2), "3.875");
    EXPECT_EQ(total.text(5), "3.87500");
}

// The first amount already fills 64 bits, so the total must be held in something wider. The second
// adds 184467440737095516.15 and the third 0.01, which carries the fraction to .16.
TEST(MoneyTotalTest, NeverOverflows) {
    MoneyTotal total;
    total.add({18446744073709551615ull, 0});
    total.add({18446744073709551615ull, 2});
    total.add({1, 2});
    EXPECT_EQ(total.text(0), "18631211514446647131.16");
}

TEST(ValueTablesTest, AssumedTableIsTheFixedRowsCoinsAndBills) {
    const ValueTables tables = ValueTables::assumed();
    const std::vector<std::pair<unsigned, std::uint64_t>> coins{
        {0, 5}, {1, 10}, {2, 25}, {4, 100}, {5, 200}};
    const std::vector<std::pair<unsigned, std::uint64_t>> bills{
        {0, 100}, {1, 200}, {2, 500}, {3, 1000}, {4, 2000}};
    // Each of the 16 types is compared, so a type absent from the lists must equal a default
    // TypeValue; an extra row in the assumed table would fail here.
    for (unsigned type = 0; type < 16; ++type) {
        TypeValue coin{};
        for (const auto& [t, cents] : coins)
            if (t == type)
                coin = {TypeValue::Kind::Money, {cents, 2}, true};
        EXPECT_EQ(tables.coins.value(type), coin) << "coin type " << type;
        TypeValue bill{};
        for (const auto& [t, cents] : bills)
            if (t == type)
                bill = {TypeValue::Kind::Money, {cents, 2}, true};
        EXPECT_EQ(tables.bills.value(type), bill) << "bill type " << type;
    }
    EXPECT_FALSE(tables.coins.setup);
    EXPECT_FALSE(tables.bills.setup);
    // Type 3 is the US dollar coin in the standard's example: not assumed.
    EXPECT_EQ(describeValue(tables.coins.value(3)), "value unknown");
    EXPECT_EQ(describeValue(tables.coins.value(2)), "0.25, assumed");
    // Type 16 is one past the last; looking it up gives Unknown instead of reading outside the
    // table.
    EXPECT_EQ(tables.coins.value(16).kind, TypeValue::Kind::Unknown);
}

TEST(ValueTablesTest, DescribesEachKindOfValue) {
    EXPECT_EQ(describeValue({TypeValue::Kind::Money, {25, 2}, false}), "0.25");
    EXPECT_EQ(describeValue({TypeValue::Kind::Money, {25, 2}, true}), "0.25, assumed");
    EXPECT_EQ(describeValue({TypeValue::Kind::VendToken, {}, false}), "vend token");
    EXPECT_EQ(describeValue({}), "value unknown");
}

// Builds a full changer reply: 7 leading bytes, then one credit byte for each of 16 types, 23 in
// all. Types 0 to 5 get the credits listed and resize() fills the rest with 0.
std::vector<std::uint8_t> changerSetupData(std::uint8_t scaling, std::uint8_t decimals) {
    std::vector<std::uint8_t> data{0x02, 0x00, 0x01, scaling, decimals, 0x00, 0x03};
    for (std::uint8_t credit : {1, 2, 5, 0, 0xFF, 0xFE})
        data.push_back(credit);
    data.resize(23, 0);
    return data;
}

// A credit of 5 with scaling 5 is 25 units, or 0.25 at 2 decimals. Credit 0 means no value and
// 0xFF a vend token, so 0xFE is the highest that counts as money: 254 x 5 = 1270 units, or 12.70.
TEST(SetupValuesTest, ChangerValueIsCreditTimesScalingOverTenToTheDecimals) {
    const auto table = coinValuesFromSetup(changerSetupData(5, 2));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->value(0), (TypeValue{TypeValue::Kind::Money, {5, 2}, false}));
    EXPECT_EQ(table->value(2), (TypeValue{TypeValue::Kind::Money, {25, 2}, false}));
    EXPECT_EQ(table->value(3).kind, TypeValue::Kind::Unknown);
    EXPECT_EQ(table->value(4).kind, TypeValue::Kind::VendToken);
    EXPECT_EQ(formatMoney(table->value(5).amount), "12.70");
    EXPECT_EQ(table->value(15).kind, TypeValue::Kind::Unknown);
    ASSERT_TRUE(table->setup);
    EXPECT_EQ(table->setup->featureLevel, 2);
    EXPECT_EQ(table->setup->currencyCode, 0x0001);
    EXPECT_EQ(table->setup->scaling, 5);
    EXPECT_EQ(table->setup->decimals, 2);

    const auto yen = coinValuesFromSetup(changerSetupData(10, 0));
    ASSERT_TRUE(yen);
    EXPECT_EQ(formatMoney(yen->value(2).amount), "50");
}

TEST(SetupValuesTest, ValidatorScalingIsTwoBytes) {
    // The scaling factor is the big-endian pair 0x01 0xF4 = 500. Credits start at index 11, after
    // the 0xFF at index 10, which is no credit; 11 + 16 types make the 27 bytes.
    std::vector<std::uint8_t> data{0x01, 0x19, 0x78, 0x01, 0xF4, 0x02, 0x00, 0x64,
                                   0x00, 0x00, 0xFF, 0x01, 0x02, 0x0A, 0xFF};
    data.resize(27, 0);
    const auto table = billValuesFromSetup(data);
    ASSERT_TRUE(table);
    EXPECT_EQ(formatMoney(table->value(0).amount), "5.00");  // 1 x 500 / 100
    EXPECT_EQ(formatMoney(table->value(2).amount), "50.00"); // 10 x 500 / 100
    EXPECT_EQ(table->value(3).kind, TypeValue::Kind::VendToken);
    EXPECT_EQ(table->setup->scaling, 500);
    EXPECT_EQ(table->setup->decimals, 2);
}

// The length must match exactly, so 12 and 24 bytes are both turned down for the changer. A
// scaling factor of 0 is turned down too, since it would make each coin worth nothing.
TEST(SetupValuesTest, OnlyAFullLengthReplyWithScalingGivesValues) {
    EXPECT_FALSE(coinValuesFromSetup(changerSetupData(0, 2)));
    auto shortReply = changerSetupData(5, 2);
    shortReply.resize(12);
    EXPECT_FALSE(coinValuesFromSetup(shortReply));
    auto longReply = changerSetupData(5, 2);
    longReply.push_back(0);
    EXPECT_FALSE(coinValuesFromSetup(longReply));
    // A changer reply is no validator reply.
    EXPECT_FALSE(billValuesFromSetup(changerSetupData(5, 2)));

    std::vector<std::uint8_t> bills(27, 0x01);
    // Both scaling bytes must be zero for the factor to be zero; setting the low one to 1 below is
    // enough for the reply to be accepted.
    bills[3] = 0;
    bills[4] = 0;
    EXPECT_FALSE(billValuesFromSetup(bills));
    bills[4] = 1;
    EXPECT_TRUE(billValuesFromSetup(bills));
    bills.pop_back();
    EXPECT_FALSE(billValuesFromSetup(bills));
}

TEST(SetupValuesTest, ShortReplyIsReadWithTheCreditsLeftOutAsZeroButNeverAdopted) {
    auto data = changerSetupData(5, 2);
    // 7 leading bytes plus 2 credits: type 1 still reads as 2 x 5 = 10 units, while type 2 counts
    // as credit 0 and so has no value.
    data.resize(9); // credits of types 0 and 1 only
    const ValueTable table = readCoinSetup(data);
    EXPECT_EQ(formatMoney(table.value(1).amount), "0.10");
    EXPECT_EQ(table.value(2).kind, TypeValue::Kind::Unknown);
    EXPECT_FALSE(coinValuesFromSetup(data));
    EXPECT_EQ(changerSetupFaults(data), std::vector<std::string>{"only 9 of 23 data bytes"});
    EXPECT_TRUE(changerSetupFaults(changerSetupData(5, 4)).empty());
    EXPECT_EQ(changerSetupFaults(changerSetupData(5, 5)),
              std::vector<std::string>{"5 decimal places (at most 4)"});
}

TEST(SetupValuesTest, OriginAndCurrencyAreDescribed) {
    EXPECT_EQ(describeOrigin(ValueTables::assumed().coins), "assumed");
    const auto table = coinValuesFromSetup(changerSetupData(5, 2));
    ASSERT_TRUE(table);
    EXPECT_EQ(describeOrigin(*table), "SETUP reply: feature level 2, currency 0001h (telephone "
                                      "country code 001), scaling factor 5, 2 decimal places");
    // The first hex digit picks the reading: 0 for a telephone country code, 1 for an ISO 4217
    // number. Other codes are shown as bare hex.
    EXPECT_EQ(describeCurrency(0x1978), "1978h (ISO 4217 numeric 978)");
    EXPECT_EQ(describeCurrency(0x2A01), "2A01h");
    EXPECT_EQ(describeCurrency(0xFFFF), "FFFFh");
}

} // namespace
} // namespace korvex
