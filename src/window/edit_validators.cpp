#include "edit_validators.h"

#include <string>

#include "output/assembly_sprite.h"
#include "text/numbers.h"

namespace sprconv {

QValidator::State TOriginValidator::validate(QString& input, int& /*pos*/) const {
  if (input.isEmpty()) return Acceptable;
  const std::string text = input.toStdString();
  if (ParseOriginText(text)) return Acceptable;
  // A digit more would make a number: a sign or a prefix without digits yet.
  return ParseOriginText(text + "1") ? Intermediate : Invalid;
}

QValidator::State TLabelValidator::validate(QString& input, int& /*pos*/) const {
  return IsValidLabelName(input.toStdString()) ? Acceptable : Invalid;
}

}  // namespace sprconv
