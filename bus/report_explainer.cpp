/*
 * Turns one line of hex text from the bus into typed items and a one-sentence summary.
 * explainReport() parses the bytes, takes the first as the address and hands the rest to the
 * reader of that device. The changer and validator readers choose between file transfer, POLL and
 * fixed-length replies mainly by the number of data bytes, and fall back to a possible shortened
 * SETUP. Coin and bill values come from the tables the caller passes in; values from an accepted
 * SETUP go back in the explanation and are not stored here. summaryOf() runs last, because it
 * reads what the others filled in.
 */
#include "bus/report_explainer.h"

#include "bus/hex_digits.h"

#include <array>
#include <span>

namespace korvex {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kChangerAddress = 0x08;
constexpr std::uint8_t kCashless1Address = 0x10;
constexpr std::uint8_t kValidatorAddress = 0x30;
constexpr std::uint8_t kCashless2Address = 0x60;

// These low bits of an address byte carry the command and the rest names the device, so 0Bh and
// 08h both belong to the changer.
constexpr std::uint8_t kCommandBits = 0x07;

// These lengths count data bytes only, without the address byte. Replies are recognised by exact
// length, so two replies of one device must not share one.
constexpr std::size_t kTubeStatusLength = 18;
constexpr std::size_t kChangerIdLength = 33;
constexpr std::size_t kValidatorIdLevel1Length = 29;
constexpr std::size_t kValidatorIdLength = 33;
constexpr std::size_t kPayoutStatusLength = 32;
constexpr std::size_t kBillDispenseStatusLength = 34;
// The bytes before the credits: a SETUP reply shorter than that is not told as one.
constexpr std::size_t kChangerSetupHead = 7;
// validatorSetup() reads up to data[10] without testing the size, so 11 bytes is the least it may
// be given. The changer's 7 covers data[6] in the same way.
constexpr std::size_t kValidatorSetupHead = 11;

// clang-format off
// Changer status bytes 01h-0Dh.
constexpr std::array<std::string_view, 14> kChangerStatusText{
    "", "escrow request (coin-return lever pressed)", "changer payout busy",
    "no credit (coin validated but did not reach its credit point)", "defective tube sensor",
    "double arrival", "acceptor unplugged", "tube jam", "ROM checksum error",
    "coin routing error", "changer busy", "changer was reset",
    "coin jam in the acceptance path", "possible credited coin removal"};

// Validator status bytes 01h-0Ch.
constexpr std::array<std::string_view, 13> kValidatorStatusText{
    "", "defective motor", "sensor problem", "validator busy", "ROM checksum error",
    "validator jammed", "validator was reset", "bill removed from escrow",
    "cash box out of position", "validator disabled", "invalid escrow request",
    "bill rejected (not identified)", "possible credited bill removal"};

// Recycler status bytes 21h-2Fh; the empty ones (25h, 2Bh-2Eh) are not used.
constexpr std::array<std::string_view, 15> kRecyclerStatusText{
    "escrow request", "payout busy", "dispenser busy", "defective dispenser sensor", "",
    "dispenser did not start", "dispenser jam", "ROM checksum error", "dispenser disabled",
    "bill waiting for removal", "", "", "", "", "filled key pressed"};

// The index is bits 4 to 6 of a bill byte. Three bits give 0 to 7, so the eight entries cover
// every value and no range test is needed.
constexpr std::array<std::string_view, 8> kBillRoutingText{
    "stacked", "held in escrow", "returned", "sent to the recycler", "rejected (disabled bill)",
    "sent to the recycler (manual fill)", "dispensed manually",
    "moved from the recycler to the cash box"};
// clang-format on

std::string hexByte(unsigned byte) {
    std::string text;
    appendHexByte(text, static_cast<unsigned char>(byte));
    return text;
}

std::string hexList(Bytes bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += hexByte(byte);
    }
    return text;
}

// A count of 0 takes the plural form: "0 coins", "1 coin", "2 coins".
std::string counted(unsigned count, std::string_view one, std::string_view many) {
    return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

bool isReportSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<unsigned> hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return std::nullopt;
}

ReportItem makeItem(ItemKind kind, std::string text) {
    ReportItem item;
    item.kind = kind;
    item.text = std::move(text);
    return item;
}

ReportItem unrecognisedByte(std::uint8_t byte) {
    // The text is the same for each such byte and the byte itself goes into item.code. summaryOf()
    // compares the text with this constant to know when to put the byte in front.
    ReportItem item = makeItem(ItemKind::Unrecognised, std::string(kNotPollItemText));
    item.code = byte;
    return item;
}

// A file-transport-layer message: its code and every byte after it.
ReportItem fileTransfer(Bytes message) {
    ReportItem item = makeItem(ItemKind::FileTransfer,
                               "file-transport-layer message " + hexByte(message[0]) + "h");
    // The message must hold at least its code byte, which the callers have tested before they come
    // here. A message of only that byte leaves rest empty.
    const Bytes rest = message.subspan(1);
    item.text += rest.empty()
                     ? ", no further bytes"
                     : ", " + counted(static_cast<unsigned>(rest.size()), "byte", "bytes") + ": " +
                           hexList(rest);
    item.code = message[0];
    return item;
}

bool isFileTransferCode(std::uint8_t byte) {
    return byte >= 0x1B && byte <= 0x1F;
}

// Sets a coin's or bill's value and the currency it is in.
void setValue(ReportItem& item, const ValueTable& table, unsigned type) {
    // The value is set in every case, even when it is not money, so callers may read *item.value
    // afterwards. The currency is set only for a money value whose table has a SETUP behind it.
    item.value = table.value(type);
    if (table.setup && item.value->kind == TypeValue::Kind::Money)
        item.currency = table.setup->currencyCode;
}

std::string typePhrase(std::string_view what, unsigned type, const TypeValue& value) {
    return std::string(what) + " type " + std::to_string(type) + " (" + describeValue(value) + ")";
}

std::string tubePhrase(unsigned tubeCount) {
    return counted(tubeCount, "coin", "coins") + " in its tube";
}

std::string_view coinRoutingText(Routing routing) {
    switch (routing) {
    case Routing::CashBox:
        return "deposited, routed to the cash box";
    case Routing::Tube:
        return "deposited, routed to its tube";
    case Routing::NotUsed:
        return "deposited with routing 10 (not used: invalid)";
    default:
        break;
    }
    return "rejected (returned to the customer)";
}

// Reads the data from front to back, testing the highest bit first, since a lower bit means
// something else once a higher one is set. For example, 51h 0Ch has bit 6 set: coin type 1,
// routing bits 01, and 12 coins now in the tube. An item takes one or two bytes, so each branch
// moves i itself.
void explainChangerPoll(Bytes data, const ValueTable& coins, std::vector<ReportItem>& items) {
    for (std::size_t i = 0; i < data.size();) {
        const std::uint8_t byte = data[i];
        const unsigned coinType = byte & 0x0Fu;
        // Either of the top two bits announces a second byte with the tube count. Testing for it
        // here lets both branches below read data[i + 1] without a test of their own.
        const bool twoByteItem = (byte & 0xC0u) != 0;
        if (twoByteItem && i + 1 == data.size()) {
            // The type, count or routing in the first byte is still told, but no value is looked
            // up and tubeCount stays unset. Nothing can follow, as this was the last byte.
            ReportItem item = makeItem(ItemKind::Truncated, {});
            item.coinType = coinType;
            item.code = byte;
            if ((byte & 0x80u) != 0) {
                item.count = (byte >> 4) & 0x07u;
                item.text = counted(*item.count, "coin", "coins") + " of type " +
                            std::to_string(coinType) + " dispensed manually";
            } else {
                item.routing = static_cast<Routing>((byte >> 4) & 0x03u);
                item.text = "coin type " + std::to_string(coinType) + ' ' +
                            std::string(coinRoutingText(*item.routing));
            }
            item.text += ", but the tube count is missing: item truncated";
            items.push_back(std::move(item));
            return;
        }
        if ((byte & 0x80u) != 0) {
            // For A3h 05h the count is (A3h >> 4) & 7 = 2, the coin type is 3 and the tube now
            // holds 5 coins.
            ReportItem item = makeItem(ItemKind::CoinDispensedManually, {});
            item.coinType = coinType;
            item.count = (byte >> 4) & 0x07u;
            item.tubeCount = data[i + 1];
            setValue(item, coins, coinType);
            item.text = counted(*item.count, "coin", "coins") + " of type " +
                        std::to_string(coinType) + " (" + describeValue(*item.value) +
                        ") dispensed manually";
            // dispensedTotal() works on the item itself, so it comes after the count and the value
            // are set. Without a total the sentence just goes on to the tube.
            if (const auto total = dispensedTotal(item))
                item.text += ", " + formatMoney(*total) + " in all";
            item.text += "; " + tubePhrase(*item.tubeCount);
            items.push_back(std::move(item));
            i += 2;
        } else if ((byte & 0x40u) != 0) {
            ReportItem item = makeItem(ItemKind::CoinDeposited, {});
            item.coinType = coinType;
            item.routing = static_cast<Routing>((byte >> 4) & 0x03u);
            item.tubeCount = data[i + 1];
            setValue(item, coins, coinType);
            item.text = typePhrase("coin", coinType, *item.value) + ' ' +
                        std::string(coinRoutingText(*item.routing)) + "; " +
                        tubePhrase(*item.tubeCount);
            items.push_back(std::move(item));
            i += 2;
        } else if ((byte & 0x20u) != 0) {
            ReportItem item = makeItem(ItemKind::Slugs, {});
            // The low five bits are the number, so 23h means 3 slugs and 3Fh the highest count,
            // 31.
            item.count = byte & 0x1Fu;
            item.text = counted(*item.count, "slug", "slugs") + " since the last report";
            items.push_back(std::move(item));
            ++i;
        } else if (isFileTransferCode(byte)) {
            // A file-transport message has no end mark that is read here, so it takes all the
            // remaining bytes and ends the loop.
            items.push_back(fileTransfer(data.subspan(i)));
            return;
        } else if (byte >= 0x01 && byte < kChangerStatusText.size()) {
            ReportItem item =
                makeItem(ItemKind::ChangerStatus, std::string(kChangerStatusText[byte]));
            item.code = byte;
            items.push_back(std::move(item));
            ++i;
        } else {
            // Bytes 00h and 0Eh to 1Ah end up here. Only the one byte is consumed, and reading
            // resumes at the next as if a new item began there.
            items.push_back(unrecognisedByte(byte));
            ++i;
        }
    }
}

// Every item here is a single byte, apart from a file-transport message. For example, 93h has its
// top bit set: bill type 3 with routing 1, "held in escrow".
void explainValidatorPoll(Bytes data, const ValueTable& bills, std::vector<ReportItem>& items) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t byte = data[i];
        if ((byte & 0x80u) != 0) {
            const unsigned billType = byte & 0x0Fu;
            const unsigned routing = (byte >> 4) & 0x07u;
            ReportItem item = makeItem(ItemKind::Bill, {});
            item.billType = billType;
            // The bill routings share one enum with the coin routings. The sum is right only while
            // they follow Stacked one after another, in the order of kBillRoutingText.
            item.routing = static_cast<Routing>(static_cast<unsigned>(Routing::Stacked) + routing);
            setValue(item, bills, billType);
            item.text = typePhrase("bill", billType, *item.value) + ' ' +
                        std::string(kBillRoutingText[routing]);
            items.push_back(std::move(item));
        } else if ((byte & 0xE0u) == 0x40) {
            // The mask leaves the top three bits, so this takes 40h to 5Fh and the low five bits
            // are the count: 43h is 3 attempts. Bytes 60h to 7Fh do not match and are reported as
            // unrecognised.
            ReportItem item = makeItem(ItemKind::DisabledAttempts, {});
            item.count = byte & 0x1Fu;
            item.code = byte;
            item.text =
                counted(*item.count, "attempt", "attempts") + " to insert a bill while disabled";
            items.push_back(std::move(item));
        } else if (byte >= 0x01 && byte < kValidatorStatusText.size()) {
            ReportItem item =
                makeItem(ItemKind::ValidatorStatus, std::string(kValidatorStatusText[byte]));
            item.code = byte;
            items.push_back(std::move(item));
        } else if (isFileTransferCode(byte)) {
            items.push_back(fileTransfer(data.subspan(i)));
            return;
        } else if (byte >= 0x21 && byte <= 0x2F && !kRecyclerStatusText[byte - 0x21].empty()) {
            // The table begins at 21h, so the index is the byte less 21h: 27h gives entry 6,
            // "dispenser jam". Unused codes have an empty text and go on to the last branch.
            ReportItem item =
                makeItem(ItemKind::RecyclerStatus,
                         "recycler: " + std::string(kRecyclerStatusText[byte - 0x21]));
            item.code = byte;
            items.push_back(std::move(item));
        } else {
            items.push_back(unrecognisedByte(byte));
        }
    }
}

// Bit n stands for type n, so 0005h gives "0, 2". No bit set gives "none", not an empty text that
// would leave the sentence unfinished.
std::string typeList(std::uint16_t bits) {
    std::string text;
    for (unsigned type = 0; type < kTypeCount; ++type) {
        if ((bits >> type & 1u) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(type);
    }
    return text.empty() ? "none" : text;
}

std::string valueList(std::string_view what, const ValueTable& table) {
    std::string text;
    for (unsigned type = 0; type < kTypeCount; ++type) {
        // Types of unknown kind are left out, so the list shows only what the table can say. The
        // type number is written each time because the list may have gaps.
        if (table.values[type].kind == TypeValue::Kind::Unknown)
            continue;
        text += text.empty() ? "" : ", ";
        text += "type " + std::to_string(type) + ' ' + describeValue(table.values[type]);
    }
    return std::string(what) + " values: " + (text.empty() ? "none" : text);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

// A SETUP item: `fields` read from the reply, then its values and "values adopted", or "not
// adopted" with the reasons. A reply shorter than a SETUP is told as a possible one.
ReportItem setupItem(std::string_view what, std::string fields, std::size_t length,
                     std::size_t fullLength, const std::vector<std::string>& faults,
                     const ValueTable& table) {
    ReportItem item = makeItem(ItemKind::Setup, {});
    // The list of faults decides both this flag and the end of the sentence, so the two cannot
    // disagree. The values are listed only when they were adopted.
    item.adopted = faults.empty();
    item.text = length < fullLength ? "possibly a SETUP reply with its last bytes left out: "
                                    : "SETUP reply: ";
    item.text += fields;
    item.text += faults.empty() ? "; " + valueList(what, table) + "; values adopted"
                                : "; not adopted: " + joined(faults, ", ");
    return item;
}

// Needs at least kChangerSetupHead bytes. The table is read even when there are faults, because
// the text still names its currency, but `values` is written only without faults and otherwise
// keeps what it held.
ReportItem changerSetup(Bytes data, std::optional<ValueTable>& values) {
    const std::vector<std::string> faults = changerSetupFaults(data);
    const ValueTable table = readCoinSetup(data);
    if (faults.empty())
        values = table;
    // The high byte comes first: 01h 03h makes 0103h, which typeList() writes as "0, 1, 8".
    const auto routable = static_cast<std::uint16_t>(data[5] << 8 | data[6]);
    std::string fields = "feature level " + std::to_string(data[0]) + ", currency " +
                         describeCurrency(table.setup->currencyCode) + ", coin scaling factor " +
                         std::to_string(data[3]) + ", " + std::to_string(data[4]) +
                         " decimal places, coin types routable to tubes: " + typeList(routable);
    return setupItem("coin", std::move(fields), data.size(), kChangerSetupLength, faults, table);
}

// Works like changerSetup() but needs kValidatorSetupHead bytes. The scaling factor is taken from
// the table that readBillSetup() made, not from a single data byte as for coins.
ReportItem validatorSetup(Bytes data, std::optional<ValueTable>& values) {
    const std::vector<std::string> faults = validatorSetupFaults(data);
    const ValueTable table = readBillSetup(data);
    if (faults.empty())
        values = table;
    // Two bytes, high one first: 02h 58h is a capacity of 600 bills.
    const unsigned capacity = data[6] << 8 | data[7];
    // Only FFh and 00h have a plain meaning here. Another value is shown as its hex byte, so that
    // an odd reply stays visible in the text.
    const std::string escrow = data[10] == 0xFF   ? "yes"
                               : data[10] == 0x00 ? "no"
                                                  : hexByte(data[10]) + "h";
    std::string fields = "feature level " + std::to_string(data[0]) + ", currency " +
                         describeCurrency(table.setup->currencyCode) + ", bill scaling factor " +
                         std::to_string(table.setup->scaling) + ", " + std::to_string(data[5]) +
                         " decimal places, stacker capacity " + std::to_string(capacity) +
                         " bills, security levels " + hexByte(data[8]) + hexByte(data[9]) +
                         "h, escrow " + escrow;
    return setupItem("bill", std::move(fields), data.size(), kValidatorSetupLength, faults, table);
}

// A reply shorter than a SETUP whose first bytes make a plausible one: only its length is
// at fault.
bool isPossibleShortSetup(Bytes data, std::size_t head,
                          std::vector<std::string> (*faultsOf)(Bytes)) {
    // The size is tested first, so faultsOf() is not called on fewer bytes than the head. The
    // callers pass only data below the full length; a second fault, such as one in the head
    // itself, makes the count 2 and rules the reading out.
    return data.size() >= head && faultsOf(data).size() == 1;
}

// Read as POLL items, a report holds a byte that is no POLL item of its device.
bool holdsNonPollByte(const std::vector<ReportItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemKind kind = items[i].kind;
        // A file-transport item counts against the POLL reading only after other items. As the
        // first item it covers the whole report, which is a valid form of its own.
        if (kind == ItemKind::Unrecognised || kind == ItemKind::Truncated ||
            (kind == ItemKind::FileTransfer && i > 0))
            return true;
    }
    return false;
}

// The data is two bytes of "full" bits, high byte first, and then one count for each coin type, so
// type n is at data[2 + n]. The caller has matched the exact length, so nothing is tested here.
// Every type gets an item, even an empty tube.
void tubeStatus(Bytes data, std::vector<ReportItem>& items) {
    const unsigned full = data[0] << 8 | data[1];
    for (unsigned type = 0; type < kTypeCount; ++type) {
        ReportItem item = makeItem(ItemKind::TubeStatus, {});
        item.coinType = type;
        item.tubeCount = data[2 + type];
        item.text = "coin type " + std::to_string(type) +
                    " tube: " + counted(*item.tubeCount, "coin", "coins");
        // With full = 0004h, only type 2 is marked. If data[4] is 0 at the same time, the item
        // becomes a bad tube.
        if ((full >> type & 1u) != 0) {
            // A tube cannot be full of nothing: its sensor or its count is wrong.
            item.badTube = *item.tubeCount == 0;
            item.text += item.badTube ? ", full with a count of 0: a bad tube" : ", full";
        }
        items.push_back(std::move(item));
    }
}

// An ASCII field of an identification reply, trailing spaces and zero bytes left out, any
// byte that is not printable ASCII written \xHH.
std::string asciiField(Bytes field) {
    // Only padding at the end is dropped; a space or zero byte inside the field stays, the zero as
    // \x00. A field of nothing but padding gives an empty text.
    std::size_t end = field.size();
    while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == 0))
        --end;
    std::string text;
    for (const std::uint8_t byte : field.first(end)) {
        // The backslash is escaped too, as \x5C, so a backslash in the result can only be the
        // start of an escape.
        if (byte >= 0x20 && byte <= 0x7E && byte != '\\')
            text += static_cast<char>(byte);
        else
            text += "\\x" + hexByte(byte);
    }
    return text;
}

// The fields lie one after another: 3, 12 and 12 characters, then 2 version bytes, 29 in all. The
// version digits are written as they stand in hex, so 01h 23h reads 0123.
ReportItem identification(Bytes data) {
    std::string text = "EXPANSION ID reply: manufacturer \"" + asciiField(data.subspan(0, 3)) +
                       "\", serial number \"" + asciiField(data.subspan(3, 12)) + "\", model \"" +
                       asciiField(data.subspan(15, 12)) + "\", software version " +
                       hexByte(data[27]) + hexByte(data[28]);
    // The callers let only 29 or 33 bytes through, so more than 29 means that all four feature
    // bytes are there.
    if (data.size() > 29)
        text += ", optional features " + hexByte(data[29]) + hexByte(data[30]) + hexByte(data[31]) +
                hexByte(data[32]) + "h";
    return makeItem(ItemKind::Identification, std::move(text));
}

// knownLengths is text written out by the caller, so it has to be changed together with the length
// constants.
ReportItem longReport(std::size_t length, std::string_view knownLengths) {
    return makeItem(ItemKind::Unrecognised,
                    "a reply of " + std::to_string(length) +
                        " data bytes: longer than any POLL reply, and of no length this "
                        "device's replies have (" +
                        std::string(knownLengths) + ")");
}

// The reply is named from its length alone, and its bytes are not passed in.
ReportItem recyclerReply(std::string_view name, std::size_t length) {
    return makeItem(ItemKind::RecyclerReply, "the recycler's " + std::string(name) + " reply (" +
                                                 std::to_string(length) +
                                                 " data bytes): its fields are not read");
}

// A report of at most 16 data bytes: POLL items, or a possible SETUP when the items would
// hold a byte that is no POLL item and its first bytes make a plausible SETUP.
template <typename ReadPoll, typename ReadSetup>
void explainShort(bool possibleSetup, ReadPoll readPoll, ReadSetup readSetup,
                  ReportExplanation& explanation) {
    // The items are collected apart from the explanation, so that they can be dropped whole if the
    // SETUP reading wins. pollReply is set only when the POLL reading stands.
    std::vector<ReportItem> items;
    readPoll(items);
    const bool nonPollByte = holdsNonPollByte(items);
    if (nonPollByte && possibleSetup) {
        explanation.items.push_back(readSetup());
        return;
    }
    explanation.items = std::move(items);
    explanation.pollReply = true;
    explanation.possiblyOtherReply = nonPollByte;
}

void explainChanger(Bytes data, const ValueTables& values, ReportExplanation& explanation) {
    auto& items = explanation.items;
    // Takes the place of explanation.setupValues when a short reply is read. Such a reply has its
    // length as a fault, so its values must not reach the caller as adopted.
    std::optional<ValueTable> unused;
    const auto readSetup = [&] {
        return changerSetup(data, unused);
    };
    // Worked out before the branches because two of them use it: the POLL branch, and the later
    // one for replies too long for a POLL but below a full SETUP. Exact lengths are tested before
    // that later branch, so 18 bytes are always a TUBE STATUS.
    const bool possibleSetup = data.size() < kChangerSetupLength &&
                               isPossibleShortSetup(data, kChangerSetupHead, &changerSetupFaults);
    // The first-byte test comes before the length tests, so a file-transport message is not taken
    // for a reply that happens to have its length. A report with no data goes on to the POLL
    // branch and yields no items there, with pollReply set.
    if (!data.empty() && isFileTransferCode(data[0]) && data.size() <= kMaxFileTransferData)
        items.push_back(fileTransfer(data));
    else if (data.size() <= kMaxPollData)
        explainShort(
            possibleSetup, [&](auto& out) { explainChangerPoll(data, values.coins, out); },
            readSetup, explanation);
    else if (data.size() == kChangerSetupLength)
        items.push_back(changerSetup(data, explanation.setupValues));
    else if (data.size() == kTubeStatusLength)
        tubeStatus(data, items);
    else if (data.size() == kChangerIdLength)
        items.push_back(identification(data));
    else if (possibleSetup)
        items.push_back(readSetup());
    else
        items.push_back(longReport(data.size(), "SETUP 23, TUBE STATUS 18, EXPANSION ID 33"));
}

void explainValidator(Bytes data, const ValueTables& values, ReportExplanation& explanation) {
    auto& items = explanation.items;
    std::optional<ValueTable> unused;
    const auto readSetup = [&] {
        return validatorSetup(data, unused);
    };
    // As for the changer, this serves both short branches. A reply of 20 bytes with a plausible
    // head is told as a possible SETUP, while one of 28 is past the full length and ends in
    // longReport().
    const bool possibleSetup =
        data.size() < kValidatorSetupLength &&
        isPossibleShortSetup(data, kValidatorSetupHead, &validatorSetupFaults);
    // Keeps the same order as in explainChanger(): file transfer, POLL, exact lengths, possible
    // SETUP, and last the report of an unknown length.
    if (!data.empty() && isFileTransferCode(data[0]) && data.size() <= kMaxFileTransferData)
        items.push_back(fileTransfer(data));
    else if (data.size() <= kMaxPollData)
        explainShort(
            possibleSetup, [&](auto& out) { explainValidatorPoll(data, values.bills, out); },
            readSetup, explanation);
    else if (data.size() == kValidatorSetupLength)
        items.push_back(validatorSetup(data, explanation.setupValues));
    else if (data.size() == kValidatorIdLevel1Length || data.size() == kValidatorIdLength)
        items.push_back(identification(data));
    else if (data.size() == kPayoutStatusLength)
        items.push_back(recyclerReply("PAYOUT STATUS", data.size()));
    else if (data.size() == kBillDispenseStatusLength)
        items.push_back(recyclerReply("BILL DISPENSE STATUS", data.size()));
    else if (possibleSetup)
        items.push_back(readSetup());
    else
        items.push_back(longReport(data.size(), "SETUP 27, EXPANSION ID 29 or 33, recycler "
                                                "PAYOUT STATUS 32, BILL DISPENSE STATUS 34"));
}

// An empty result means that the code has no name here; explainCashless() then says so in its
// text.
std::string_view cashlessReplyName(std::uint8_t code) {
    switch (code) {
    case 0x00:
        return "just reset";
    case 0x01:
        return "reader config data";
    case 0x03:
        return "begin session";
    case 0x05:
        return "vend approved";
    case 0x06:
        return "vend denied";
    case 0x07:
        return "end session";
    case 0x09:
        return "peripheral ID";
    default:
        break;
    }
    return {};
}

// korvex itself is the cashless device; a cashless reply on the bus is named by its first
// byte, and its data fields are not read.
void explainCashless(Bytes data, std::vector<ReportItem>& items) {
    // Leaves the items empty, which summaryOf() tells as "no data bytes". It also guards the reads
    // of data[0] below.
    if (data.empty())
        return;
    const std::string_view name = cashlessReplyName(data[0]);
    ReportItem item = makeItem(
        ItemKind::Unrecognised,
        "cashless reply " + hexByte(data[0]) + "h" +
            (name.empty() ? ", a code of no cashless reply" : " (" + std::string(name) + ")") +
            ", " + counted(static_cast<unsigned>(data.size()), "data byte", "data bytes") +
            ", not explained further");
    item.code = data[0];
    items.push_back(std::move(item));
}

Device deviceAt(std::uint8_t address) {
    // Clearing the command bits makes all eight addresses of a device match one case: 33h becomes
    // 30h, the validator.
    switch (address & ~kCommandBits) {
    case kChangerAddress:
        return Device::Changer;
    case kCashless1Address:
        return Device::Cashless1;
    case kValidatorAddress:
        return Device::Validator;
    case kCashless2Address:
        return Device::Cashless2;
    default:
        break;
    }
    return Device::Unknown;
}

// True for 08h, 10h, 30h and 60h. Only these are left out of the summary, so 33h is shown as
// "(address 33h)", and so is every address of an unknown device.
bool isFirstAddress(std::uint8_t address) {
    return (address & kCommandBits) == 0 && deviceAt(address) != Device::Unknown;
}

std::string summaryOf(const ReportExplanation& explanation) {
    std::string text(deviceTitle(explanation.device));
    if (!isFirstAddress(explanation.address))
        text += " (address " + hexByte(explanation.address) + "h)";
    text += ": ";
    // Returns before the note on a possible other reply, which makes sense only where there are
    // items.
    if (explanation.items.empty())
        return text + "no data bytes";
    bool first = true;
    for (const ReportItem& item : explanation.items) {
        if (!first)
            text += "; ";
        first = false;
        // An unrecognised byte's text is the same for every byte: the byte goes first.
        if (item.kind == ItemKind::Unrecognised && item.code && item.text == kNotPollItemText)
            text += hexByte(*item.code) + "h: ";
        text += item.text;
    }
    if (explanation.possiblyOtherReply)
        text += "; " + std::string(kPossiblyOtherReplyText);
    return text;
}

} // namespace

// Uses the same tables as the POLL readers, so a code has the same wording in both places. Each
// range is tested before its table is indexed; a code without a text, or another device, gives an
// empty string.
std::string statusText(Device device, unsigned code) {
    if (device == Device::Changer && code >= 1 && code < kChangerStatusText.size())
        return std::string(kChangerStatusText[code]);
    if (device == Device::Validator && code >= 1 && code < kValidatorStatusText.size())
        return std::string(kValidatorStatusText[code]);
    if (device == Device::Validator && code >= 0x21 && code <= 0x2F &&
        !kRecyclerStatusText[code - 0x21].empty())
        return "recycler: " + std::string(kRecyclerStatusText[code - 0x21]);
    return {};
}

// Accepts only pairs of hex digits set apart by white space, in upper or lower case: "08 50 00"
// gives three bytes, while "0850" and "8 50" are refused. One bad pair refuses the whole text, and
// so does a text with no pair at all, so a result is never empty.
std::optional<std::vector<std::uint8_t>> parseReportHex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isReportSpace(text[i])) {
            ++i;
            continue;
        }
        // A pair must be followed by white space or the end of the text. A single digit left at
        // the end fails the size test below before text[i + 1] is read.
        const bool endsAfterTwo =
            i + 2 == text.size() || (i + 2 < text.size() && isReportSpace(text[i + 2]));
        if (i + 2 > text.size() || !endsAfterTwo)
            return std::nullopt;
        const auto high = hexDigit(text[i]);
        const auto low = hexDigit(text[i + 1]);
        // The check above looks only at what follows the pair, so a digit and a space at the end,
        // as in "8 ", is caught here.
        if (!high || !low)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
        i += 2;
    }
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

// Always returns an explanation with a summary. Text that is not a report leaves busReport false
// and gives one unrecognised item. `values` is only read: to have later reports use an adopted
// SETUP, the caller must put setupValues into its tables itself.
ReportExplanation explainReport(std::string_view report, const ValueTables& values) {
    ReportExplanation explanation;
    const auto bytes = parseReportHex(report);
    if (!bytes) {
        explanation.items.push_back(
            makeItem(ItemKind::Unrecognised, std::string(kNotBusReportText)));
        explanation.summary = std::string(kNotBusReportText);
        return explanation;
    }
    explanation.busReport = true;
    // front() may be called without a test, because parseReportHex() does not return an empty
    // list.
    explanation.address = bytes->front();
    explanation.device = deviceAt(explanation.address);
    // A view into `bytes`, valid only within this call. The items keep texts and numbers of their
    // own, so none of them points into it afterwards.
    const Bytes data = Bytes(*bytes).subspan(1);
    switch (explanation.device) {
    case Device::Changer:
        explainChanger(data, values, explanation);
        break;
    case Device::Validator:
        explainValidator(data, values, explanation);
        break;
    case Device::Cashless1:
    case Device::Cashless2:
        explainCashless(data, explanation.items);
        break;
    case Device::Unknown:
        if (!data.empty())
            explanation.items.push_back(
                makeItem(ItemKind::Unrecognised,
                         "data bytes of a device this program does not know: " + hexList(data)));
        break;
    }
    // Must follow the switch, since it reads the items and possiblyOtherReply that the device
    // readers set.
    explanation.summary = summaryOf(explanation);
    return explanation;
}

} // namespace korvex
