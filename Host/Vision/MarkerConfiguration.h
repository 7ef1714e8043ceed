#pragma once

#include <string>

#include "Host/Config/Configurable.h"

namespace Kestrova {

/// Describes the calibration board a camera looks for: a chessboard (its inner
/// corners are the marker points) or a symmetric grid of circles (their
/// centres), the number of points along a row (gridWidth) and along a column
/// (gridHeight), and the distance between neighbouring points in millimetres.
///
/// The marker frame has its origin at the first point, x along a row, y along
/// a column and z into the board, so a board facing the camera has its z axis
/// pointing away from the camera.
///
/// Stored in Properties under the keys "type", "gridWidth", "gridHeight" and
/// "cellSizeMm". A plain value; used on one thread at a time.
class MarkerConfiguration : public Configurable
{
public:
	enum class Type
	{
		Chessboard = 0,
		CircleBoard = 1
	};

	MarkerConfiguration() = default;
	MarkerConfiguration(Type type, int gridWidth, int gridHeight, double cellSizeMm);
	MarkerConfiguration(const MarkerConfiguration& other) = default;
	MarkerConfiguration& operator=(const MarkerConfiguration& other) = default;

	Type type = Type::Chessboard;
	int gridWidth = 9;
	int gridHeight = 6;
	double cellSizeMm = 20.0;

	/// Takes each key the block holds; a value that describes no board (an unknown
	/// type, fewer than 2 points along a side, a cell size that is not positive)
	/// is refused with a warning and leaves that field unchanged.
	void configure(const Properties* properties) override;
	void configuration(Properties* properties) const override;
	void configureDefaults() override;

	/// True when the fields describe a board; otherwise the reason in `reason`.
	bool isValid(std::string* reason = nullptr) const;

	bool operator==(const MarkerConfiguration& other) const
	{
		return type == other.type && gridWidth == other.gridWidth && gridHeight == other.gridHeight &&
			cellSizeMm == other.cellSizeMm;
	}
	bool operator!=(const MarkerConfiguration& other) const { return !(*this == other); }
};

}  // namespace Kestrova
