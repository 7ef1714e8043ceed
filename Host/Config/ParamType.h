#pragma once

namespace Kestrova {
namespace PropertiesDetail {

/// How an editor presents a parameter. Stored with the parameter; values that
/// this host does not know are kept and passed on unchanged.
enum ParamType : int
{
	/// The editor follows the value's type (check box, spin box, text field, ...).
	Automatic = 0,
	/// An integer that indexes the comma-separated "values" attribute.
	EnumChoice = 8,
	/// A text chosen among the comma-separated "keys" attribute, each shown by
	/// the entry at the same position in "values".
	KeyedChoice = 9,
	/// A file or folder path, edited with a path chooser.
	Path = 10
};

}  // namespace PropertiesDetail
}  // namespace Kestrova
