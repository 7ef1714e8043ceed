#pragma once

#include <string>

namespace Kestrova {

/// Describes the calibration marker a camera looks for (a chessboard here).
struct MarkerConfiguration
{
	enum class Type
	{
		Chessboard = 0,
		CircleBoard = 1
	};

	Type type = Type::Chessboard;
	int gridWidth = 9;
	int gridHeight = 6;
	double cellSizeMm = 20.0;

	bool operator==(const MarkerConfiguration& other) const
	{
		return type == other.type && gridWidth == other.gridWidth && gridHeight == other.gridHeight &&
			   cellSizeMm == other.cellSizeMm;
	}
	bool operator!=(const MarkerConfiguration& other) const { return !(*this == other); }

	/// "type gridWidth gridHeight cellSize", the form stored in Properties.
	std::string toText() const;
	static bool fromText(const std::string& text, MarkerConfiguration& configuration);
};

}  // namespace Kestrova
