#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Host/Data/DataList.h"

namespace Kestrova {

/// The host's own data file (".ksv"): a list of data objects, each with its
/// kind, name and matrix to world. Meshes are its only kind so far; the layout
/// is described in docs/KSV.md.
///
/// The reader checks every length against the bytes it has, so a damaged or
/// truncated file gives an error and no data, never a partial list.
///
/// No shared state: any thread, one object per thread.
class KestrovaFile
{
public:
	/// Reads from the bytes, which must outlive the object; they are not changed.
	explicit KestrovaFile(std::vector<char>& bytes);

	/// Every entry (index -1) or only entry `index`, in file order; nothing when
	/// the file is damaged or has no such entry (see error()). Entries of unknown
	/// kinds are skipped, but still counted by the index.
	std::optional<OwningDataList> load(int index = -1);
	/// Why the last load gave nothing.
	const std::string& error() const { return m_error; }

	/// The file's bytes for the meshes of the list; nothing (and a message in
	/// *error when given) when the list holds data of another kind.
	static std::optional<std::vector<char>> write(const DataList& data, std::string* error = nullptr);

	/// The eight bytes every such file begins with.
	static const char magic[8];

private:
	std::vector<char>& m_bytes;
	std::string m_error;
};

}  // namespace Kestrova
