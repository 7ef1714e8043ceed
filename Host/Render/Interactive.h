#pragma once

#include <memory>
#include <utility>

#include "Host/Render/InteractiveObject.h"
#include "Host/Render/Manipulator.h"

namespace Kestrova {

/// An interactive object that owns its GL object (of type GlObj) and its
/// manipulator (of type Manip), e.g. Interactive<GlPoint, Manipulator> for a
/// point that is shown and not dragged.
template <typename GlObj, typename Manip = Manipulator>
class Interactive : public InteractiveObject
{
public:
	/// Owns a default-made GL object and manipulator.
	Interactive()
		: Interactive(std::make_unique<GlObj>())
	{}
	explicit Interactive(std::unique_ptr<GlObj> object, std::unique_ptr<Manip> manipulator = std::make_unique<Manip>())
		: m_object(std::move(object))
		, m_manipulator(std::move(manipulator))
	{}

	GlObj* object() { return m_object.get(); }
	const GlObj* object() const { return m_object.get(); }
	GlObj* operator->() { return m_object.get(); }
	const GlObj* operator->() const { return m_object.get(); }

	GlObject* glObject() override { return m_object.get(); }
	const GlObject* glObject() const override { return m_object.get(); }
	Manip* manipulator() override { return m_manipulator.get(); }

private:
	std::unique_ptr<GlObj> m_object;
	std::unique_ptr<Manip> m_manipulator;
};

}  // namespace Kestrova
