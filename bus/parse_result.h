#pragma once

#include <string>
#include <utility>
#include <variant>

namespace korvex {

/// Why a text is not what a parser reads: a one-line reason, quoting the text where that
/// helps.
struct ParseError {
    std::string reason;
};

/// What each of korvex's parsers gives (port addresses, the command line, capture lines): the
/// value read, or the reason the text is not one. Reads like std::optional for the value;
/// error() gives the reason.
template <typename T> class ParseResult {
public:
    ParseResult(T value)
        : m_result(std::in_place_index<0>, std::move(value)) {}
    ParseResult(ParseError error)
        : m_result(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const noexcept { return m_result.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    /// The value read; only when has_value() (std::bad_variant_access otherwise).
    const T& operator*() const& { return std::get<0>(m_result); }
    T& operator*() & { return std::get<0>(m_result); }
    T&& operator*() && { return std::get<0>(std::move(m_result)); }
    const T* operator->() const { return &std::get<0>(m_result); }
    T* operator->() { return &std::get<0>(m_result); }

    /// The reason; only when !has_value() (std::bad_variant_access otherwise).
    const std::string& error() const { return std::get<1>(m_result).reason; }

    /// Whether the result holds `value`.
    friend bool operator==(const ParseResult& result, const T& value) {
        return result.has_value() && *result == value;
    }

private:
    std::variant<T, ParseError> m_result;
};

} // namespace korvex
