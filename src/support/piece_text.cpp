#include "support/piece_text.hpp"

#include <utility>

namespace quorv::support {

PieceText::PieceText(std::string text) {
    if (!text.empty()) pieces_.push_back(Piece{std::move(text), nullptr, {}});
}

std::string& PieceText::tail() {
    if (pieces_.empty() || pieces_.back().buffer) pieces_.push_back(Piece{});
    return pieces_.back().owned;
}

PieceText& PieceText::operator+=(std::string_view text) {
    if (!text.empty()) tail() += text;
    return *this;
}

PieceText& PieceText::operator+=(char c) {
    tail() += c;
    return *this;
}

void PieceText::append_shared(std::shared_ptr<const std::string> buffer, std::string_view part) {
    if (part.empty()) return;
    pieces_.push_back(Piece{{}, std::move(buffer), part});
}

void PieceText::append(PieceText&& other) {
    if (pieces_.empty()) {
        pieces_ = std::move(other.pieces_);
        return;
    }
    pieces_.reserve(pieces_.size() + other.pieces_.size());
    for (Piece& piece : other.pieces_) pieces_.push_back(std::move(piece));
    other.pieces_.clear();
}

std::size_t PieceText::size() const {
    std::size_t total = 0;
    for (const Piece& piece : pieces_) total += piece.view().size();
    return total;
}

std::string PieceText::str() const {
    std::string text;
    text.reserve(size());
    for (const Piece& piece : pieces_) text += piece.view();
    return text;
}

bool operator==(const PieceText& text, std::string_view other) {
    if (text.size() != other.size()) return false;
    for (const PieceText::Piece& piece : text.pieces_) {
        std::string_view view = piece.view();
        if (other.substr(0, view.size()) != view) return false;
        other.remove_prefix(view.size());
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const PieceText& text) {
    text.for_each_piece([&](std::string_view piece) { out << piece; });
    return out;
}

}  // namespace quorv::support
