#pragma once

#include <string>
#include <vector>

#include "Host/Data/DataList.h"

namespace Kestrova {

class Algorithm;
class AlgorithmController;

/// Makes the panels (controllers) through which users drive algorithms. The
/// controllers are widgets of the GUI library; this interface only names them.
class AlgorithmControllerFactory
{
public:
	AlgorithmControllerFactory(std::string name, bool visible)
		: m_name(std::move(name))
		, m_visible(visible)
	{}
	AlgorithmControllerFactory(const AlgorithmControllerFactory&) = delete;
	AlgorithmControllerFactory& operator=(const AlgorithmControllerFactory&) = delete;
	virtual ~AlgorithmControllerFactory() = default;

	const std::string& name() const { return m_name; }
	/// Whether the host lists the factory's controllers.
	bool isVisible() const { return m_visible; }
	/// A new controller for the algorithm, owned by the caller, or null.
	virtual AlgorithmController* create(Algorithm* algorithm) const = 0;
	/// Ids of controllers that can show the data itself; none by default.
	virtual std::vector<std::string> compatibleDataControllers(const DataList& /*data*/) const { return {}; }

private:
	std::string m_name;
	bool m_visible;
};

}  // namespace Kestrova
