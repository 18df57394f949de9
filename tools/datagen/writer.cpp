// datagen.cpp placeholder
