#pragma once

#include "Host/Algorithms/Algorithm.h"
#include "Host/Data/DataList.h"

namespace Kestrova {
namespace Robotics {

/// The createCompatible rule of algorithms that take no input data.
template <typename T>
bool createWhenEmpty(const DataList& data, Algorithm** algorithm)
{
	if (!data.empty())
		return false;
	if (algorithm)
		*algorithm = new T();
	return true;
}

/// The createCompatible rule of algorithms that accept any input.
template <typename T>
bool createForAnyInput(const DataList&, Algorithm** algorithm)
{
	if (algorithm)
		*algorithm = new T();
	return true;
}

/// The createCompatible rule of algorithms made on exactly one item of type D.
template <typename T, typename D>
bool createOnSingle(const DataList& data, Algorithm** algorithm)
{
	if (data.size() != 1)
		return false;
	auto* item = dynamic_cast<D*>(data[0]);
	if (!item)
		return false;
	if (algorithm)
		*algorithm = new T(*item);
	return true;
}

}  // namespace Robotics
}  // namespace Kestrova
