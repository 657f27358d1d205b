#include "platform/ui/Images.h"

#include "platform/ui/PageImages.h"

#include <map>

namespace qz::ui {

namespace {
std::map<std::string, ImagePainter>& images() {
    static std::map<std::string, ImagePainter> table;
    return table;
}
} // namespace

void registerImage(const std::string& name, ImagePainter painter) {
    images()[name] = painter;
}

void paintImage(const std::string& name, QPainter& painter, const QRect& box) {
    auto it = images().find(name);
    // A name no picture is registered under names a page image of a report.
    if (it != images().end())
        it->second(painter, box);
    else
        report::drawPage(name, painter, box);
}

} // namespace qz::ui
