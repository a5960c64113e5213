#include "HeadlessHost.h"

#include "UIApplication.h"

HeadlessHost::HeadlessHost() = default;
HeadlessHost::~HeadlessHost() = default;

int HeadlessHost::run(UIApplication& application)
{
    application.terminate();
    return 0;
}

void HeadlessHost::stop() { stopping_ = true; }
void HeadlessHost::setNeedsRedraw() {}

std::unique_ptr<UIApplicationHost> UIApplicationCreateDefaultHost(int, char**)
{
    return std::make_unique<HeadlessHost>();
}
