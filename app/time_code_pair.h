#pragma once

#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>

/// A timing register code shown two ways: the slider holds the code, the spin
/// box its time in us on the code's grid (0.02 us or 0.5 us). The pair owns
/// the mapping between the two and snaps a typed time to the time of its
/// code, so what is shown is what is sent. It is a view over the two
/// controls, made where it is used.
class TimeCodePair
{
public:
    using TimeFromCode = double (*)(int code);
    using CodeFromTime = int (*)(double microseconds);

    TimeCodePair(QSlider *codeSlider, QDoubleSpinBox *timeBox, TimeFromCode toTime, CodeFromTime toCode)
        : slider(codeSlider), time(timeBox), timeFromCode(toTime), codeFromTime(toCode)
    {
    }

    /// The code the slider holds.
    int code() const { return slider->value(); }

    /// The slider moved: the spin box shows the time of its code, without reacting.
    void showSliderTime() const { showTime(code()); }

    /// A time was typed: the spin box snaps to the time of its nearest code
    /// without reacting, then the slider takes the code with every reaction
    /// of a slider move (a slider already there reacts to nothing).
    void takeTypedTime(double microseconds) const
    {
        const int nearest = codeFromTime(microseconds);
        showTime(nearest);
        slider->setValue(nearest);
    }

    /// Both controls show @p shownCode, and neither reacts.
    void showCode(int shownCode) const
    {
        const QSignalBlocker quiet(slider);
        slider->setValue(shownCode);
        showTime(shownCode);
    }

private:
    void showTime(int shownCode) const
    {
        const QSignalBlocker quiet(time);
        time->setValue(timeFromCode(shownCode));
    }

    QSlider *slider;
    QDoubleSpinBox *time;
    TimeFromCode timeFromCode;
    CodeFromTime codeFromTime;
};
