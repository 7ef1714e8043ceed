#pragma once

#include <memory>
#include <vector>

#include "Host/Data/Data.h"

namespace Kestrova {

/// A named group of data objects that it owns.
class DataGroup : public Data
{
public:
	explicit DataGroup(std::string name = "")
		: Data(std::move(name))
	{}

	void add(std::unique_ptr<Data> item) { m_children.push_back(std::move(item)); }
	std::unique_ptr<Data> take(Data* item);
	const std::vector<std::unique_ptr<Data>>& children() const { return m_children; }

private:
	std::vector<std::unique_ptr<Data>> m_children;
};

}  // namespace Kestrova
