// What the tests see of the stand-in thumbnail view beyond the control's own interface.
#pragma once

#include <vector>

class IStandInThumbnailView
{
public:
    virtual ~IStandInThumbnailView() = default;
    // Selects exactly the items of first id 0 and these second ids, as the user's clicks would, and
    // tells the host.
    virtual void UserSelect(const std::vector<double>& ids) = 0;
    // How often the host was asked to draw the item.
    virtual int DrawCount(double id2) const = 0;
    virtual int ItemCount() const = 0;
};
