// What the window's edits take as they are typed: an origin or a sprite
// name, nothing that png2spr would refuse.
#pragma once

#include <QValidator>

namespace sprconv {

// An origin coordinate as png2spr reads it (ParseOriginText): decimal, or
// hexadecimal after "$" or "0x"; -1 for the centre. Blank is taken too, for
// the centre. What can still grow into a number ("-", "$", "0x") is
// intermediate; anything else is refused as it is typed.
class TOriginValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

// A sprite name: blank (the name comes from each file's name), or a valid
// assembler label (IsValidLabelName). Anything else is refused as it is
// typed.
class TLabelValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

}  // namespace sprconv
