/*
 * Reads, writes and checks the board description held in Properties. configure takes each key that
 * is present and checks it against the limits isValid applies. A value that fails is logged as a
 * warning and leaves its field unchanged. configuration writes all four keys back, and
 * configureDefaults restores the member initialisers.
 */
#include "Host/Vision/MarkerConfiguration.h"

#include <cmath>

#include "Host/Config/Properties.h"
#include "Host/Core/Log.h"

namespace Kestrova {
namespace {

const std::string logCategory = "MarkerConfiguration";
// Upper bound on points per side, shared by configure and isValid, so a grid value configure
// accepts also passes isValid's grid check.
constexpr int largestGrid = 100;

// Logs the text as read rather than the parsed number, so the warning shows what was written.
void refuse(const std::string& key, const std::string& text, const std::string& why)
{
	Log::log(Log::Warning, logCategory,
		"The marker setting \"" + key + "\" = \"" + text + "\" is refused: " + why + "; it keeps its current value");
}

}  // namespace

MarkerConfiguration::MarkerConfiguration(Type type, int gridWidth, int gridHeight, double cellSizeMm)
	: type(type)
	, gridWidth(gridWidth)
	, gridHeight(gridHeight)
	, cellSizeMm(cellSizeMm)
{}

void MarkerConfiguration::configure(const Properties* properties)
{
	if (!properties)
		return;
	std::string text;
	if (properties->hasParam("type"))
	{
		int value = -1;
		// The raw text is read only for the warning; when the integer read fails, the value is
		// refused whatever -1 would have meant.
		properties->param("type", text);
		if (properties->param("type", value) && (value == 0 || value == 1))
			type = static_cast<Type>(value);
		else
			refuse("type", text, "0 (chessboard) or 1 (circle board) expected");
	}
	// Both grid sides share one loop through pointers to their fields; for example gridWidth "1"
	// or "101" is refused and the field keeps its value (9 by default).
	for (auto [key, field] : {std::pair<const char*, int*>{"gridWidth", &gridWidth}, {"gridHeight", &gridHeight}})
	{
		if (!properties->hasParam(key))
			continue;
		int value = 0;
		properties->param(key, text);
		if (properties->param(key, value) && value >= 2 && value <= largestGrid)
			*field = value;
		else
			refuse(key, text, "a whole number from 2 to " + std::to_string(largestGrid) + " expected");
	}
	if (properties->hasParam("cellSizeMm"))
	{
		double value = 0.0;
		properties->param("cellSizeMm", text);
		if (properties->param("cellSizeMm", value) && std::isfinite(value) && value > 0.0)
			cellSizeMm = value;
		else
			refuse("cellSizeMm", text, "a positive length in millimetres expected");
	}
}

void MarkerConfiguration::configuration(Properties* properties) const
{
	if (!properties)
		return;
	properties->setParam("type", static_cast<int>(type));
	properties->setParamType("type", PropertiesDetail::EnumChoice);
	// The labels are listed in enum order, so a label's index equals the stored type number.
	properties->setParamAttribute("type", "values", "Chessboard,Circle board");
	properties->setParam("gridWidth", gridWidth);
	properties->setParam("gridHeight", gridHeight);
	properties->setParam("cellSizeMm", cellSizeMm);
}

// Assigning a default-constructed value resets all four fields to a 9 x 6 chessboard with 20 mm
// cells.
void MarkerConfiguration::configureDefaults()
{
	*this = MarkerConfiguration();
}

bool MarkerConfiguration::isValid(std::string* reason) const
{
	std::string why;
	// Rules are tested in order and only the first failure is reported; for example type 1, grid 1
	// x 6 and cell -5 reports only the grid.
	if (type != Type::Chessboard && type != Type::CircleBoard)
		why = "unknown marker type " + std::to_string(static_cast<int>(type));
	else if (gridWidth < 2 || gridHeight < 2 || gridWidth > largestGrid || gridHeight > largestGrid)
		why = "the grid must have 2 to " + std::to_string(largestGrid) + " points along each side, not " +
			std::to_string(gridWidth) + " x " + std::to_string(gridHeight);
	else if (!std::isfinite(cellSizeMm) || cellSizeMm <= 0.0)
		why = "the cell size must be a positive length in millimetres";
	// The reason is written even on success, where it becomes empty.
	if (reason)
		*reason = why;
	return why.empty();
}

}  // namespace Kestrova
