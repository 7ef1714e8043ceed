/*
 * Calls the stored release callback, when one was given, as the context is destroyed.
 */
#include "Host/Render/Context.h"

#include <utility>

namespace Kestrova {
namespace GL {

Context::Context(std::function<void()> onRelease)
	: m_onRelease(std::move(onRelease))
{}

Context::~Context()
{
	if (m_onRelease)
		m_onRelease();
}

}  // namespace GL
}  // namespace Kestrova
