#pragma once
// "BlueDoveMediaRender": the demo's video texture renderer on FFmpeg, reached by the game through ExternBridge.
//
//   InitNDK()    opens the clip "BlueDoveMediaRender.mp4" in this library's own folder and sets the decoder up
//                (again from the start when called again); failures go to standard error and leave renders idle
//   EasyMovieTextureRender()  the address of the render event, a void (*)(int eventId) for the engine's render
//                event (GL::IssuePluginEvent). Its event id is the GL name of a 2D texture: each event decodes
//                the frame due at the library's clock (seconds since the first event, the clip looping) and
//                uploads it as that texture's level 0, RGBA, at the clip's size, first row at the bottom.
// Events run on the render device's thread with its GL context current.
