/*
 * Builds text from pieces grouped in chunks, so that shared and packed bytes are not copied in and
 * joining texts moves whole chunks. Plain appends extend the last owned piece through `tail`;
 * after a shared or packed piece they start a new one. Reading through `str`, `==` or `<<` unpacks
 * packed pieces and leaves the bytes kept in them, whereas `size` adds up stored sizes without
 * unpacking.
 */
#include "support/piece_text.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quorv::support {

std::string_view PackedPiece::plain() const {
    // Concurrent readers wait for one unpacking. A throw leaves the flag unset, so the next call
    // tries again.
    std::call_once(unpacking_, [this] {
        std::string bytes(size_, '\0');
        if (!unpack(bytes.data())) throw std::runtime_error("a packed piece of text could not be unpacked");
        plain_ = std::move(bytes);
    });
    return plain_;
}

PieceText::PieceText(std::string text) {
    if (!text.empty()) push(Piece{std::move(text), nullptr, {}, nullptr});
}

void PieceText::push(Piece piece) {
    if (chunks_.empty()) chunks_.emplace_back();
    chunks_.back().push_back(std::move(piece));
}

std::string& PieceText::tail() {
    if (chunks_.empty() || chunks_.back().empty() || !chunks_.back().back().is_owned()) push(Piece{});
    return chunks_.back().back().owned;
}

PieceText& PieceText::operator+=(std::string_view text) {
    // An empty append must not reach `tail`, which could add an empty piece.
    if (!text.empty()) tail() += text;
    return *this;
}

PieceText& PieceText::operator+=(char c) {
    tail() += c;
    return *this;
}

void PieceText::append_shared(std::shared_ptr<const void> buffer, std::string_view part) {
    if (part.empty()) return;
    push(Piece{{}, std::move(buffer), part, nullptr});
}

void PieceText::append_packed(std::shared_ptr<const PackedPiece> piece) {
    if (piece->size() == 0) return;
    push(Piece{{}, nullptr, {}, std::move(piece)});
}

void PieceText::append(PieceText&& other) {
    for (std::vector<Piece>& chunk : other.chunks_)
        if (!chunk.empty()) chunks_.push_back(std::move(chunk));
    // The moved-from chunks are dropped, which leaves `other` an empty text.
    other.chunks_.clear();
}

std::size_t PieceText::size() const {
    std::size_t total = 0;
    for_each_part([&](std::string_view piece) { total += piece.size(); },
                  [&](const PackedPiece& piece) { total += piece.size(); });
    return total;
}

std::size_t PieceText::piece_count() const {
    std::size_t count = 0;
    for (const std::vector<Piece>& chunk : chunks_) count += chunk.size();
    return count;
}

std::string PieceText::str() const {
    std::string text;
    text.reserve(size());
    for_each_piece([&](std::string_view piece) { text += piece; });
    return text;
}

bool operator==(const PieceText& text, std::string_view other) {
    if (text.size() != other.size()) return false;
    bool equal = true;
    // Each piece is compared with the front of what remains of `other`: "ab", "c" against "abd"
    // passes on "ab" and fails on "c". The visit cannot stop early, so `equal` only spares further
    // comparisons.
    text.for_each_piece([&](std::string_view piece) {
        if (equal && other.substr(0, piece.size()) != piece) equal = false;
        other.remove_prefix(std::min(piece.size(), other.size()));
    });
    return equal;
}

std::ostream& operator<<(std::ostream& out, const PieceText& text) {
    text.for_each_piece([&](std::string_view piece) { out << piece; });
    return out;
}

}  // namespace quorv::support
