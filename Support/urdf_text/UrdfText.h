#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <urdf_model/model.h>

/// The one way outside URDF text reaches the URDF parser and its XML reader
/// (TinyXML, version 1). TinyXML reads a NUL-terminated text and steps over a
/// whole UTF-8 sequence once it sees its lead byte, even past the terminating NUL
/// when the text ends inside the sequence; it also takes one level of the stack
/// per level of element nesting. So texts from files, resources or peers are
/// checked here and parsed from a copy with NULs to spare.
namespace urdf_text {

/// Deepest element nesting that a URDF text may have; real descriptions nest a
/// handful of levels. The same bound as the SRDF parser's XML reader.
constexpr std::size_t maxElementDepth = 100;

/// The text followed by enough NULs that TinyXML's steps over a UTF-8 sequence
/// cut off by the text's end stay inside the copy.
std::string paddedForTinyXml(std::string_view text);

/// True when the elements of the text may nest deeper than maxElementDepth.
/// Reads tags the way TinyXML does and errs on the side of deeper: a text that
/// passes cannot take TinyXML deeper.
bool elementsNestTooDeep(std::string_view text);

/// Why the joints of a URDF text do not form a tree (a link that is the child of
/// two joints, or a loop of joints); empty when they do, or when the text is no
/// URDF at all (the URDF parser reports that itself).
/// The URDF parser does not refuse such documents before linking their links into
/// a cycle of shared pointers, which it then never releases, so they are refused
/// before it sees them. Only for texts that passed elementsNestTooDeep.
std::optional<std::string> jointStructureProblem(std::string_view text);

/// The parsed model, or nullptr. A text that nests too deep or whose joints do
/// not form a tree is refused before parsing, with the reason in problem (when
/// given); a text the URDF parser refuses leaves problem empty (the parser
/// reports through console_bridge).
std::shared_ptr<urdf::ModelInterface> parse(std::string_view text, std::string* problem = nullptr);

}  // namespace urdf_text
