#include "Host/Vision/MarkerConfiguration.h"

#include <sstream>

namespace Kestrova {

std::string MarkerConfiguration::toText() const
{
	std::ostringstream out;
	out.precision(17);
	out << static_cast<int>(type) << ' ' << gridWidth << ' ' << gridHeight << ' ' << cellSizeMm;
	return out.str();
}

bool MarkerConfiguration::fromText(const std::string& text, MarkerConfiguration& configuration)
{
	std::istringstream in(text);
	int type = 0;
	MarkerConfiguration parsed;
	if (!(in >> type >> parsed.gridWidth >> parsed.gridHeight >> parsed.cellSizeMm) || type < 0 || type > 1 ||
		parsed.gridWidth < 2 || parsed.gridHeight < 2 || !(parsed.cellSizeMm > 0))
		return false;
	parsed.type = static_cast<Type>(type);
	configuration = parsed;
	return true;
}

}  // namespace Kestrova
